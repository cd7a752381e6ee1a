#include "QuillfenPrompt/ThemeCompiler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace quillfen::prompt {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

Theme themeOf(const std::string& members) { return Theme::parse(R"({"format":1,"name":"T",)" + members + "}"); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string zsh(const std::string& members, Transient transient = Transient::off) {
    return ThemeCompiler::zsh(themeOf(members), GlyphLevel::unicode, transient);
}
std::string bash(const std::string& members) { return ThemeCompiler::bash(themeOf(members), GlyphLevel::unicode); }

// The powerline example: a ">" separator, the folder in white on blue.
const std::string powerlineExample =
    R"("powerline":{"separator":">","right_separator":"<"},"prompt":[[{"text":"{dir}","fg":"white","bg":"blue"}]])";

TEST(ZshCompiler, PlainOneLineThemeIsTheWholeFile) {
    EXPECT_EQ(ThemeCompiler::zsh(themeOf(R"("prompt":[["> "]])"), GlyphLevel::ascii, Transient::off),
              "# Compiled by Quillfen from the theme \"T\" (glyphs: ascii).\n"
              "# Do not edit: `quillfen theme set` writes this file again. `quillfen theme off` removes it.\n"
              "_quillfen_theme_api=1\n"
              "_quillfen_theme_git=0\n"
              "_quillfen_theme_wants=()\n"
              "_quillfen_theme_tools=()\n"
              "_quillfen_theme_cmds=()\n"
              "_quillfen_theme_dir=()\n"
              "_quillfen_theme_build() {\n"
              "  emulate -L zsh\n"
              "  local p= q= r= c= t= b= w=\n"
              "  p+='> '\n"
              "  reply=(\"$p\" \"$r\" \"$c\" \"$t\")\n"
              "}\n");
}

TEST(ZshCompiler, PowerlineSegmentGolden) {
    for (GlyphLevel level : glyphlevel::allCases) {
        const auto lines = linesOf(ThemeCompiler::zsh(themeOf(powerlineExample), level, Transient::off));
        ASSERT_EQ(lines.size(), 17u);
        EXPECT_EQ(lines[7], "_quillfen_theme_dir=(0 0 '')");
        EXPECT_EQ(lines[10], "  local p= q= r= c= t= b= w= dir_h=$_quillfen_dp[1] dir_t=$_quillfen_dp[2]");
        EXPECT_EQ(lines[11], "  [[ $dir_h$dir_t != ${~_quillfen_text_unsafe:?} ]] || { reply=(\"$dir_h\" \"$dir_t\"); "
                             "eval ${_quillfen_text_reply:?}; dir_h=$reply[1] dir_t=$reply[2] }");
        EXPECT_EQ(lines[12], "  _quillfen_dh=$dir_h _quillfen_dt=$dir_t _quillfen_d=$dir_h$dir_t");
        EXPECT_EQ(lines[13], "  [[ -z $b ]] || [[ $b == 'blue' ]] || p+='%K{blue}%F{'$b'}''>''%f'; "
                             "p+='%F{white}%K{blue}'$_quillfen_d'%f'; b='blue'");
        EXPECT_EQ(lines[14], "  [[ -n $b ]] && { p+='%k%F{'$b'}''>''%f'; b= }");
    }
}

TEST(ZshCompiler, LiteralsAreQuotedOrRoutedThroughTheIntegration) {
    const auto lines = linesOf(zsh(R"("prompt":[["100%", "$HOME", "it's", "a`b!", "x\\y"]])"));
    EXPECT_THAT(lines, Contains("  p+='100%%'"));
    // One escaping in place serves all of them.
    EXPECT_THAT(lines, Contains("  local p= q= r= c= t= b= w= t1='$HOME' t2='a`b!' t3='x\\y'"));
    EXPECT_THAT(lines, Contains("  [[ $t1$t2$t3 != ${~_quillfen_text_unsafe:?} ]] || { reply=(\"$t1\" \"$t2\" \"$t3\"); "
                                "eval ${_quillfen_text_reply:?}; t1=$reply[1] t2=$reply[2] t3=$reply[3] }"));
    EXPECT_THAT(lines, Contains("  p+=$t1"));
    EXPECT_THAT(lines, Contains("  p+='it'\\''s'"));
}

TEST(ZshCompiler, ValuesConditionsAndWhatTheFileDeclares) {
    const std::string file = zsh(R"("prompt":[[
        {"text":"{git_staged}","when":"git_staged"}, {"text":"+{git_staged}"},
        {"text":"{node_version}{go_version}","when_any":"ok"},
        {"text":"x","when_any":["jobs","!ssh"]},
        {"text":"y","when":["root","dir_head"],"when_command":["git","docker-compose"]},
        {"text":"{user}@{host} {time} {status} {jobs} {venv} {duration}","when_command":"git"},
        {"parts":[{"text":"","when":"ok"}],"when":"venv"}
    ]],"time":{"format":"%H:%M"})");
    const auto lines = linesOf(file);
    EXPECT_THAT(lines, Contains("_quillfen_theme_git=1"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_wants=(git)"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_tools=(go node)"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_cmds=(docker-compose git)"));
    // Every value goes through one escaping, each value once, in the order of first use.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("_quillfen_text") != std::string::npos; }),
              1);
    EXPECT_THAT(lines, Contains("  local p= q= r= c= t= b= w= git_staged=\"${_quillfen_v[git_staged]-}\" "
                                "node_version=\"${_quillfen_t[node]-}\" go_version=\"${_quillfen_t[go]-}\" "
                                "dir_h=$_quillfen_dp[1] dir_t=$_quillfen_dp[2] venv=${VIRTUAL_ENV:t} duration="));
    EXPECT_THAT(lines, Contains("  [[ $git_staged$node_version$go_version$dir_h$dir_t$venv$duration != "
                                "${~_quillfen_text_unsafe:?} ]] || { reply=(\"$git_staged\" \"$node_version\" "
                                "\"$go_version\" \"$dir_h\" \"$dir_t\" \"$venv\" \"$duration\"); "
                                "eval ${_quillfen_text_reply:?}; git_staged=$reply[1] "
                                "node_version=$reply[2] go_version=$reply[3] dir_h=$reply[4] dir_t=$reply[5] venv=$reply[6] "
                                "duration=$reply[7] }"));
    EXPECT_THAT(lines, Contains("  _quillfen_dh=$dir_h _quillfen_dt=$dir_t _quillfen_d=$dir_h$dir_t"));
    // Every local in one builtin: each builtin a prompt runs costs signal-mask calls.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("  local"); }), 1);
    EXPECT_THAT(lines, Contains("  if [[ -n $git_staged && $git_staged != 0 ]]; then p+=$git_staged; fi"));
    EXPECT_THAT(lines, Contains("  p+='+'$git_staged"));
    EXPECT_THAT(lines, Contains("  if (( ! _quillfen_status )); then p+=$node_version$go_version; fi"));
    EXPECT_THAT(lines, Contains("  if { (( ${#jobstates} )) || ! [[ -n ${SSH_CONNECTION-} ]] }; then p+='x'; fi"));
    EXPECT_THAT(lines, Contains("  if (( EUID == 0 )) && [[ -n $_quillfen_dh ]] && [[ $_quillfen_cmd == "
                                "(git|docker-compose) ]]; then p+='y'; fi"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_dir=(0 0 '')"));
    EXPECT_THAT(lines, Contains("  if [[ $_quillfen_cmd == (git) ]]; then p+='%n''@''%m'' ''%D{%H:%M}'' '"
                                "$_quillfen_status' ''%j'' '$venv' '$duration; fi"));
    // The folder's parts, the environment's name and, below its least, the duration
    // cost no function call of their own.
    EXPECT_THAT(lines, Contains("  [[ -n $venv ]] || venv=${CONDA_DEFAULT_ENV-}"));
    EXPECT_THAT(lines, Contains("  (( _quillfen_ran && _quillfen_last_secs >= 2 )) && "
                                "{ _quillfen_duration 2 ''; duration=$REPLY }"));
    // A group whose parts produce nothing leaves no empty "if".
    EXPECT_THAT(file, Not(HasSubstr("[[ -n $venv ]]; then\n")));
}

TEST(ZshCompiler, RepositoryFolderAloneReadsTheRepository) {
    const auto lines = linesOf(zsh(R"("directory":{"from_repository":true},"prompt":[["{dir}"]])"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_git=1"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_wants=()"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_dir=(0 1 '')"));
}

TEST(ZshCompiler, TransientRightSideAndLines) {
    const std::string members = R"("blank_line_before":true,"prompt":[["a"],["b"],["c"]],
        "right_first_line":["q"],"right":["r"],"continuation":["."])";
    const auto on = linesOf(zsh(members, Transient::on));
    EXPECT_THAT(on, Contains("  t+='c'"));
    EXPECT_THAT(on, Contains("  q+='q'"));
    EXPECT_THAT(on, Contains("    (( w > 0 )) && p+=${(l:w:: :)}$q"));
    EXPECT_THAT(on, Contains("  r+='r'"));
    EXPECT_THAT(on, Contains("  c+='.'"));
    EXPECT_EQ(on[on.size() - 3], "  p=$'\\n'$p");
    EXPECT_EQ(std::count(on.begin(), on.end(), "  p+=$'\\n'"), 2);
    const std::string off = zsh(members, Transient::off);
    EXPECT_THAT(off, Not(HasSubstr("t+=")));
    EXPECT_THAT(off, HasSubstr("  reply=(\"$p\" \"$r\" \"$c\" \"$t\")\n"));
    // A one-line prompt without a transient list has no transient prompt.
    EXPECT_THAT(zsh(R"("prompt":[["a"]])", Transient::on), Not(HasSubstr("t+=")));
}

TEST(ZshCompiler, PowerlineLinesEndOnceAndStylesNest) {
    const auto lines = linesOf(zsh(R"("powerline":{"separator":">","right_separator":"<"},
        "prompt":[[{"text":"a","bg":"red"},{"text":"b","bg":208,"fg":"#ff8000","bold":true,"underline":true}],
                  [{"text":"c","when":"ok","bg":"red"}], [{"text":"d","dim":true,"italic":true}]],
        "right":[{"text":"r","bg":"blue"}])"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  [[ -n $b ]] && { p+='%k%F{'$b'}''>''%f'; b= }"), 3);
    EXPECT_THAT(lines, Contains("  [[ -z $b ]] || [[ $b == '208' ]] || p+='%K{208}%F{'$b'}''>''%f'; "
                                "p+='%B%U%F{#ff8000}%K{208}''b''%f%u%b'; b='208'"));
    EXPECT_THAT(lines, Contains("  [[ -n $b ]] && { p+='%k%F{'$b'}''>''%f'; b= }; "
                                "p+=$'%{\\e[2m\\e[3m%}''d'$'%{\\e[22m\\e[23m%}'"));
    EXPECT_THAT(lines, Contains("  [[ $b == 'blue' ]] || r+='%F{blue}''<''%f'; r+='%K{blue}''r'; b='blue'"));
    EXPECT_THAT(lines, Contains("  [[ -n $b ]] && { r+='%k'; b= }"));
}

TEST(ZshCompiler, FailuresNameThePath) {
    auto message = [](const std::string& members) {
        try {
            zsh(members);
        } catch (const ThemeError& error) {
            return std::string(error.what());
        }
        return std::string("compiled");
    };
    EXPECT_EQ(message(R"("prompt":[["a",{"parts":["b","{nope}"]}]])"),
              "theme.prompt[0][1].parts[1].text: unknown value {nope}");
    EXPECT_EQ(message(R"("prompt":[["a"]],"transient":["}"])"),
              "compiled");  // the transient list is compiled only when asked for
    Theme theme = themeOf(R"("prompt":[["a"]])");
    theme.prompt[0][0].whenCommand = {"bad name"};
    try {
        ThemeCompiler::zsh(theme, GlyphLevel::ascii, Transient::off);
        ADD_FAILURE() << "compiled";
    } catch (const ThemeError& error) {
        EXPECT_STREQ(error.what(), "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -)");
    }
    theme.prompt[0][0].whenCommand.clear();
    theme.name = "A\tname\x7f\xc2\x85!";
    theme.timeFormat = "%H'";
    theme.prompt[0][0].text = Theme::GlyphText::plain("{time}");
    const auto lines = linesOf(ThemeCompiler::zsh(theme, GlyphLevel::ascii, Transient::off));
    EXPECT_EQ(lines[0], "# Compiled by Quillfen from the theme \"Aname!\" (glyphs: ascii).");
    EXPECT_THAT(lines, Contains("  p+='%D{%H:%M:%S}'"));
}

TEST(BashCompiler, PlainOneLineThemeIsTheWholeFile) {
    EXPECT_EQ(ThemeCompiler::bash(themeOf(R"("prompt":[["> "]])"), GlyphLevel::nerd),
              "# Compiled by Quillfen from the theme \"T\" (glyphs: nerd), for bash.\n"
              "# Do not edit: `quillfen theme set` writes this file again. `quillfen theme off` removes it.\n"
              "_quillfen_theme_api=1\n"
              "_quillfen_theme_git=0\n"
              "_quillfen_theme_status=0\n"
              "_quillfen_theme_tools=''\n"
              "_quillfen_theme_build() {\n"
              "  local p= l= q= r= c= b= REPLY\n"
              "  local -i lw=0 qw=0 rw=0 cw=0\n"
              "  _quillfen_s=()\n"
              "  l= lw=0\n"
              "  l+='> '; (( lw += 2 ))\n"
              "  p+=$l\n"
              "  _quillfen_p=$p _quillfen_c=$c\n"
              "}\n");
}

TEST(BashCompiler, PowerlineSegmentGolden) {
    const auto lines = linesOf(bash(powerlineExample));
    EXPECT_THAT(lines, Contains("  if [[ -n $b && $b != '34' ]]; then l+='\\[\\e[44;'$b'm\\]>\\[\\e[39m\\]'; "
                                "(( lw += 1 )); fi; l+='\\[\\e[37;44m\\]'; _quillfen_put \"$_quillfen_d\"; "
                                "l+=$REPLY; (( lw += _quillfen_n )); l+='\\[\\e[39m\\]'; b='34'"));
    EXPECT_THAT(lines, Contains("  if [[ -n $b ]]; then l+='\\[\\e[49;'$b'm\\]>\\[\\e[39m\\]'; (( lw += 1 )); b=; fi"));
}

TEST(BashCompiler, RightSidesLiteralsValuesAndLeftOuts) {
    const auto two = linesOf(bash(R"("prompt":[["a$b", "x", "yz", {"text":"{host}{host}","when_command":"git"}],
        ["{host}", {"text":"{user}","bold":true,"fg":"red"}]],
        "right_first_line":["q"],"right":[{"text":"r","fg":"blue"}])"));
    EXPECT_THAT(two, Contains("  _quillfen_put 'a$b'; l+=$REPLY; (( lw += _quillfen_n ))"));
    EXPECT_THAT(two, Contains("  l+='yz'; (( lw += 2 ))"));
    EXPECT_THAT(two, Contains("  q+='q'; (( qw += 1 ))"));
    EXPECT_THAT(two, Contains("  if [[ -n $q ]] && (( lw + qw + 1 < ${COLUMNS:-80} )); then"));
    EXPECT_THAT(two, Contains("    p+='\\[\\e7\\e['$(( ${COLUMNS:-80} - qw ))'G'$q'\\e[0m\\e8\\]'"));
    // Adjacent words merge into one quoted word with one counter.
    EXPECT_THAT(two, Contains("  r+='\\e[34mr\\e[39m'; (( rw += 1 ))"));
    EXPECT_THAT(two, Contains("  if [[ -n $r ]] && (( lw + rw + 1 < ${COLUMNS:-80} )); then"));
    EXPECT_THAT(two, Contains("  p+=$l'\\n'"));
    EXPECT_THAT(two, Contains("  l+='\\[\\e[1;31m\\]'; _quillfen_put \"$USER\"; l+=$REPLY; (( lw += _quillfen_n )); "
                              "l+='\\[\\e[22;39m\\]'"));
    EXPECT_EQ(std::count(two.begin(), two.end(), "  local v_host=${HOSTNAME%%.*}"), 1);
    EXPECT_THAT(two, Contains("_quillfen_theme_tools=''"));

    // A one-line prompt with both right sides shows only the first line's.
    const std::string one = bash(R"("prompt":[["a"]],"right_first_line":["q"],"right":["r"])");
    EXPECT_THAT(one, HasSubstr("q+='q'"));
    EXPECT_THAT(one, Not(HasSubstr("r+=")));

    // The zsh file of the same theme keeps the command-dependent segment.
    const std::string members = R"("prompt":[[{"text":"g","when_command":"git"}]])";
    EXPECT_THAT(zsh(members), HasSubstr("[[ $_quillfen_cmd == (git) ]]"));
    EXPECT_THAT(bash(members), Not(HasSubstr("'g'")));
}

TEST(BashCompiler, TestsAndSetupOfEveryValueKind) {
    const auto lines = linesOf(bash(R"("prompt":[[
        {"text":"{git_branch} {git_ahead} {node_version}","when":["git_dirty","!jobs"],"when_any":["venv","duration"]},
        {"text":"{time}{jobs}","when_any":["ssh","root","error"]}
    ]],"continuation":[{"text":"{dir_tail}","when":"dir_head"}])"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_git=1"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_status=1"));
    EXPECT_THAT(lines, Contains("_quillfen_theme_tools='node'"));
    EXPECT_THAT(lines, Contains("  _quillfen_jobs"));
    EXPECT_THAT(lines, Contains("  _quillfen_venv; local v_venv=$REPLY"));
    EXPECT_THAT(lines, Contains("  _quillfen_duration 2 ''; local v_duration=$REPLY"));
    EXPECT_THAT(lines, Contains("  _quillfen_time '%H:%M:%S'; local v_time=$REPLY"));
    const std::string first = "  if [[ -n $_quillfen_v_git_dirty && $_quillfen_v_git_dirty != 0 ]] && ! (( _quillfen_j )) "
                              "&& { [[ -n $v_venv ]] || [[ -n $v_duration ]]; }; then _quillfen_put "
                              "\"$_quillfen_git_branch\"; l+=$REPLY; (( lw += _quillfen_n )); l+=' '; (( lw += 1 )); "
                              "_quillfen_put \"$_quillfen_v_git_ahead\"; l+=$REPLY; (( lw += _quillfen_n )); l+=' '; "
                              "(( lw += 1 )); _quillfen_put \"$_quillfen_t_node\"; l+=$REPLY; (( lw += _quillfen_n )); fi";
    EXPECT_THAT(lines, Contains(first));
    EXPECT_THAT(lines, Contains("  if { [[ -n ${SSH_CONNECTION-} ]] || (( EUID == 0 )) || (( _quillfen_status )); }; "
                                "then _quillfen_put \"$v_time\"; l+=$REPLY; (( lw += _quillfen_n )); _quillfen_put "
                                "\"$_quillfen_j\"; l+=$REPLY; (( lw += _quillfen_n )); fi"));
    EXPECT_THAT(lines, Contains("  if [[ -n $_quillfen_dh ]]; then _quillfen_put \"$_quillfen_dt\"; c+=$REPLY; "
                                "(( cw += _quillfen_n )); fi"));
}

} // namespace
} // namespace quillfen::prompt

#include "QuillfenPrompt/ThemeCompiler.hpp"

#include "QuillfenPrompt/ThemeTemplate.hpp"
#include "QuillfenShellScripts/ShellQuote.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/Strings.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace quillfen::prompt {

namespace {

using shell::ShellQuote::quote;
using Lines = std::vector<std::string>;
using Pieces = std::vector<ThemeTemplate::Piece>;

// The shell variables prompt code appends to. q and r are the right side.
using Target = char;
bool isRightSide(Target target) { return target == 'q' || target == 'r'; }

void append(Lines& lines, Lines more) { lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end())); }

std::string timeFormat(const Theme& theme) {
    return isTimeFormat(theme.timeFormat) ? theme.timeFormat : std::string(Theme::defaultTimeFormat);
}

std::string directoryArguments(const Theme& theme) {
    return std::to_string(theme.directory.maxFolders) + " " + (theme.directory.fromRepository ? "1" : "0") + " " +
           quote(theme.directory.truncationPrefix);
}

std::string durationArguments(const Theme& theme) {
    return std::to_string(theme.duration.minSeconds) + " " + quote(theme.duration.separator);
}

std::string sortedList(const std::set<std::string>& names) {
    return platform::joined(std::vector<std::string>(names.begin(), names.end()), " ");
}

// The walk over lines, segments, groups and conditions, the same for both shells. The
// backend gives the code of one test, one styled text and one end of a coloured run.
template <typename Backend>
class SegmentWalker {
public:
    explicit SegmentWalker(Backend& backend) : backend(backend) {}

    Lines list(const std::vector<Theme::Segment>& segments, Target target, const std::string& path) {
        Lines lines;
        for (size_t j = 0; j < segments.size(); ++j) {
            append(lines, segment(segments[j], target, path + "[" + std::to_string(j) + "]", "  "));
        }
        if (backend.theme.powerline && !lines.empty()) {
            lines.push_back("  " + backend.endOfLine(target));
        }
        return lines;
    }

private:
    Lines segment(const Theme::Segment& segment, Target target, const std::string& path, const std::string& indent) {
        std::optional<std::string> command;
        if (!segment.whenCommand.empty()) {
            command = backend.commandTest(segment.whenCommand, path + ".when_command");
            if (!command) {
                return {};
            }
        }
        const std::optional<std::string> condition = conditionOf(segment, command);
        if (segment.text) {
            const Pieces pieces = ThemeTemplate::parse(segment.text->text(backend.glyphs), path + ".text");
            if (pieces.empty()) {
                return {};
            }
            const std::string code = backend.styledCode(pieces, segment.style, target);
            return {indent + (condition ? "if " + *condition + "; then " + code + "; fi" : code)};
        }
        Lines parts;
        for (size_t k = 0; k < segment.parts.size(); ++k) {
            append(parts, this->segment(segment.parts[k], target, path + ".parts[" + std::to_string(k) + "]",
                                        condition ? indent + "  " : indent));
        }
        if (!condition || parts.empty()) {
            return condition ? Lines{} : parts;
        }
        Lines lines{indent + "if " + *condition + "; then"};
        append(lines, std::move(parts));
        lines.push_back(indent + "fi");
        return lines;
    }

    std::string test(const Theme::Condition& condition) {
        return (condition.negated ? "! " : "") + backend.conditionTest(condition.variable);
    }

    std::optional<std::string> conditionOf(const Theme::Segment& segment, const std::optional<std::string>& command) {
        std::vector<std::string> tests;
        for (const auto& condition : segment.when) {
            tests.push_back(test(condition));
        }
        if (!segment.whenAny.empty()) {
            std::vector<std::string> any;
            for (const auto& condition : segment.whenAny) {
                any.push_back(test(condition));
            }
            tests.push_back(any.size() == 1 ? any.front() : backend.anyOf(any));
        }
        if (command) {
            tests.push_back(*command);
        }
        if (tests.empty()) {
            return std::nullopt;
        }
        return platform::joined(tests, " && ");
    }

    Backend& backend;
};

// What a walk of either shell collects besides its lines.
struct BackendState {
    const Theme& theme;
    GlyphLevel glyphs;
    std::vector<std::string> setup;
    bool readsRepository;
    bool asksGitStatus = false;
    std::set<std::string> tools;
    std::set<std::string> prepared;

    BackendState(const Theme& theme, GlyphLevel glyphs)
        : theme(theme), glyphs(glyphs), readsRepository(theme.directory.fromRepository) {}

    // Adds a setup line the first time its key is needed.
    void prepare(const std::string& key, const std::string& line) {
        if (prepared.insert(key).second) {
            setup.push_back(line);
        }
    }
    std::string separator(Target target) const {
        return (isRightSide(target) ? theme.powerline->rightSeparator : theme.powerline->separator).text(glyphs);
    }
};

bool isCommandName(std::string_view name) {
    return !name.empty() && platform::graphemeCount(name) <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '+' || c == '-';
    });
}

// --- zsh -------------------------------------------------------------------------------

struct ZshBackend : BackendState {
    using BackendState::BackendState;
    std::set<std::string> commands;
    int literals = 0;
    // The locals the build declares, as name=value, all in one `local`: every builtin
    // a prompt runs costs a round of signal-mask calls.
    std::vector<std::string> locals;
    // The locals made safe to show: one test of them all, and only when one holds a
    // character that needs it, the integration's escaping of them all in place.
    std::vector<std::string> texts;

    void text(const std::string& local, const std::string& value) {
        if (prepared.insert(local).second) {
            locals.push_back(local + "=" + value);
            texts.push_back(local);
        }
    }

    // The setup lines that make every collected value safe; none without values.
    std::vector<std::string> textsLines() const {
        if (texts.empty()) {
            return {};
        }
        std::string all, values, back;
        for (size_t i = 0; i < texts.size(); ++i) {
            all += "$" + texts[i];
            values += (i ? " \"$" : "\"$") + texts[i] + "\"";
            back += (i ? " " : "") + texts[i] + "=$reply[" + std::to_string(i + 1) + "]";
        }
        // Without the integration's escaping the build fails rather than show values raw.
        std::vector<std::string> lines{"[[ " + all + " != ${~_quillfen_text_unsafe:?} ]] || { reply=(" + values +
                                       "); eval ${_quillfen_text_reply:?}; " + back + " }"};
        if (prepared.contains("dir")) {
            lines.push_back("_quillfen_dh=$dir_h _quillfen_dt=$dir_t _quillfen_d=$dir_h$dir_t");
        }
        return lines;
    }

    std::optional<std::string> commandTest(const std::vector<std::string>& names, const std::string& path) {
        for (const auto& name : names) {
            if (!isCommandName(name)) {
                throw ThemeError(path + ": expected command names (letters, digits and . _ + -)");
            }
        }
        commands.insert(names.begin(), names.end());
        return "[[ $_quillfen_cmd == (" + platform::joined(names, "|") + ") ]]";
    }

    std::string anyOf(const std::vector<std::string>& tests) { return "{ " + platform::joined(tests, " || ") + " }"; }

    // The local a value is read into, with its setup line; none for the values zsh's
    // own prompt escapes show.
    void prepareValue(ThemeVariable variable) {
        using V = ThemeVariable;
        const std::string name(themevariable::rawValue(variable));
        switch (variable) {
        case V::dir:
        case V::dirHead:
        case V::dirTail:
            // The integration cuts the folder with the file's _quillfen_theme_dir.
            if (prepared.insert("dir").second) {
                text("dir_h", "$_quillfen_dp[1]");
                text("dir_t", "$_quillfen_dp[2]");
            }
            return;
        case V::user:
        case V::host:
        case V::time:
        case V::status:
        case V::jobs:
        case V::ok:
        case V::error:
        case V::ssh:
        case V::root:
            return;
        case V::duration:
            // Below its least the value is empty: no call then.
            if (!prepared.contains(name)) {
                text(name, "");
                setup.push_back("(( _quillfen_ran && _quillfen_last_secs >= " +
                                std::to_string(std::max(1, theme.duration.minSeconds)) + " )) && { _quillfen_duration " +
                                durationArguments(theme) + "; duration=$REPLY }");
            }
            return;
        case V::venv:
            if (!prepared.contains(name)) {
                text(name, "${VIRTUAL_ENV:t}");
                setup.push_back("[[ -n $venv ]] || venv=${CONDA_DEFAULT_ENV-}");
            }
            return;
        case V::gitBranch:
            readsRepository = true;
            text(name, "\"$_quillfen_git_branch\"");
            return;
        default:
            break;
        }
        if (auto tool = themevariable::language(variable)) {
            tools.insert(std::string(*tool));
            text(name, "\"${_quillfen_t[" + std::string(*tool) + "]-}\"");
            return;
        }
        readsRepository = asksGitStatus = true;
        text(name, "\"${_quillfen_v[" + name + "]-}\"");
    }

    std::string conditionTest(ThemeVariable variable) {
        using V = ThemeVariable;
        const std::string name(themevariable::rawValue(variable));
        switch (variable) {
        case V::dir:
        case V::dirTail:
        case V::user:
        case V::host:
        case V::time:
            return "true";
        case V::dirHead:
            prepareValue(variable);
            return "[[ -n $_quillfen_dh ]]";
        case V::status:
        case V::error:
            return "(( _quillfen_status ))";
        case V::ok:
            return "(( ! _quillfen_status ))";
        case V::jobs:
            return "(( ${#jobstates} ))";
        case V::ssh:
            return "[[ -n ${SSH_CONNECTION-} ]]";
        case V::root:
            return "(( EUID == 0 ))";
        default:
            break;
        }
        prepareValue(variable);
        if (themevariable::needsGitStatus(variable)) {
            return "[[ -n $" + name + " && $" + name + " != 0 ]]";
        }
        return "[[ -n $" + name + " ]]";
    }

    std::string valueFragment(ThemeVariable variable) {
        using V = ThemeVariable;
        prepareValue(variable);
        switch (variable) {
        case V::dir:
            return "$_quillfen_d";
        case V::dirHead:
            return "$_quillfen_dh";
        case V::dirTail:
            return "$_quillfen_dt";
        case V::user:
            return "'%n'";
        case V::host:
            return "'%m'";
        case V::time:
            return "'%D{" + timeFormat(theme) + "}'";
        case V::status:
            return "$_quillfen_status";
        case V::jobs:
            return "'%j'";
        default:
            return "$" + std::string(themevariable::rawValue(variable));
        }
    }

    // Text with a character the shell or prompt expansion would act on goes through the
    // integration at run time; any other is quoted here with "%" doubled.
    std::string literalFragment(const std::string& text) {
        if (text.empty()) {
            return {};
        }
        if (text.find_first_of("$`\\!") != std::string::npos) {
            const std::string local = "t" + std::to_string(++literals);
            this->text(local, quote(text));
            return "$" + local;
        }
        std::string doubled;
        for (char c : text) {
            doubled += c == '%' ? std::string("%%") : std::string(1, c);
        }
        return quote(doubled);
    }

    struct Codes {
        std::string open;
        std::string close;
    };

    static Codes styleCodes(const Theme::Style& style, bool keepBackground) {
        std::string prompt, closing, escapes, closingEscapes;
        if (style.bold) {
            prompt += "%B";
            closing = "%b" + closing;
        }
        if (style.underline) {
            prompt += "%U";
            closing = "%u" + closing;
        }
        if (style.fg) {
            prompt += "%F{" + style.fg->description() + "}";
            closing = "%f" + closing;
        }
        if (style.bg) {
            prompt += "%K{" + style.bg->description() + "}";
            if (!keepBackground) {
                closing = "%k" + closing;
            }
        }
        if (style.dim) {
            escapes += "\\e[2m";
            closingEscapes += "\\e[22m";
        }
        if (style.italic) {
            escapes += "\\e[3m";
            closingEscapes += "\\e[23m";
        }
        Codes codes;
        if (!prompt.empty()) {
            codes.open = "'" + prompt + "'";
        }
        if (!escapes.empty()) {
            codes.open += "$'%{" + escapes + "%}'";
            codes.close = "$'%{" + closingEscapes + "%}'";
        }
        if (!closing.empty()) {
            codes.close += "'" + closing + "'";
        }
        return codes;
    }

    std::string styledCode(const Pieces& pieces, const Theme::Style& style, Target target) {
        std::string value;
        for (const auto& piece : pieces) {
            value += piece.kind == ThemeTemplate::Piece::Case::text ? literalFragment(piece.text)
                                                                    : valueFragment(piece.variable);
        }
        const std::string x(1, target);
        if (theme.powerline && style.bg) {
            const std::string bg = style.bg->description();
            const Codes codes = styleCodes(style, true);
            std::string separatorCode;
            if (isRightSide(target)) {
                separatorCode = "[[ $b == '" + bg + "' ]] || " + x + "+='%F{" + bg + "}'" +
                                literalFragment(separator(target)) + "'%f'";
            } else {
                separatorCode = "[[ -z $b ]] || [[ $b == '" + bg + "' ]] || " + x + "+='%K{" + bg + "}%F{'$b'}'" +
                                literalFragment(separator(target)) + "'%f'";
            }
            return separatorCode + "; " + x + "+=" + codes.open + value + codes.close + "; b='" + bg + "'";
        }
        const Codes codes = styleCodes(style, false);
        const std::string code = x + "+=" + codes.open + value + codes.close;
        return theme.powerline ? endOfLine(target) + "; " + code : code;
    }

    std::string endOfLine(Target target) {
        const std::string x(1, target);
        if (theme.powerline && !isRightSide(target)) {
            return "[[ -n $b ]] && { " + x + "+='%k%F{'$b'}'" + literalFragment(separator(target)) + "'%f'; b= }";
        }
        return "[[ -n $b ]] && { " + x + "+='%k'; b= }";
    }
};

// --- bash ------------------------------------------------------------------------------

// Bash code before it is written out: words appended as they are with their width on
// screen, or a word the integration escapes and measures at run time.
struct BashPiece {
    enum class Case { word, put };
    Case kind;
    std::string text;
    size_t width = 0;

    static BashPiece word(std::string text, size_t width) { return {Case::word, std::move(text), width}; }
    static BashPiece put(std::string text) { return {Case::put, std::move(text), 0}; }
};
using BashPieces = std::vector<BashPiece>;

struct BashBackend : BackendState {
    using BackendState::BackendState;

    // Segments that depend on the typed command are left out of bash.
    std::optional<std::string> commandTest(const std::vector<std::string>&, const std::string&) { return std::nullopt; }

    std::string anyOf(const std::vector<std::string>& tests) { return "{ " + platform::joined(tests, " || ") + "; }"; }

    // The shell variable holding a value, after adding what computes it.
    std::string valueName(ThemeVariable variable) {
        using V = ThemeVariable;
        const std::string name(themevariable::rawValue(variable));
        switch (variable) {
        case V::dir:
        case V::dirHead:
        case V::dirTail:
            prepare("dir", "_quillfen_dir " + directoryArguments(theme));
            return variable == V::dir ? "_quillfen_d" : variable == V::dirHead ? "_quillfen_dh" : "_quillfen_dt";
        case V::user:
            return "USER";
        case V::host:
            prepare(name, "local v_host=${HOSTNAME%%.*}");
            return "v_host";
        case V::time:
            prepare(name, "_quillfen_time " + quote(timeFormat(theme)) + "; local v_time=$REPLY");
            return "v_time";
        case V::status:
            return "_quillfen_status";
        case V::duration:
            prepare(name, "_quillfen_duration " + durationArguments(theme) + "; local v_duration=$REPLY");
            return "v_duration";
        case V::jobs:
            prepare(name, "_quillfen_jobs");
            return "_quillfen_j";
        case V::venv:
            prepare(name, "_quillfen_venv; local v_venv=$REPLY");
            return "v_venv";
        case V::gitBranch:
            readsRepository = true;
            return "_quillfen_git_branch";
        default:
            break;
        }
        if (auto tool = themevariable::language(variable)) {
            tools.insert(std::string(*tool));
            return "_quillfen_t_" + std::string(*tool);
        }
        readsRepository = asksGitStatus = true;
        return "_quillfen_v_" + name;
    }

    std::string conditionTest(ThemeVariable variable) {
        using V = ThemeVariable;
        switch (variable) {
        case V::dir:
        case V::dirTail:
        case V::user:
        case V::host:
        case V::time:
            return "true";
        case V::status:
        case V::error:
            return "(( _quillfen_status ))";
        case V::ok:
            return "(( ! _quillfen_status ))";
        case V::ssh:
            return "[[ -n ${SSH_CONNECTION-} ]]";
        case V::root:
            return "(( EUID == 0 ))";
        case V::jobs:
            return "(( " + valueName(variable) + " ))";
        default:
            break;
        }
        const std::string v = valueName(variable);
        if (themevariable::needsGitStatus(variable)) {
            return "[[ -n $" + v + " && $" + v + " != 0 ]]";
        }
        return "[[ -n $" + v + " ]]";
    }

    static BashPieces literalPieces(const std::string& text) {
        if (text.empty()) {
            return {};
        }
        if (text.find_first_of("$`\\") != std::string::npos) {
            return {BashPiece::put(quote(text))};
        }
        return {BashPiece::word(quote(text), platform::graphemeCount(text))};
    }

    // Pieces as statements: adjacent words merge into one quoted word and one counter.
    static std::string written(const BashPieces& pieces, Target target) {
        const std::string x(1, target);
        std::vector<std::string> statements;
        std::string pending;
        size_t width = 0;
        auto flush = [&] {
            if (!pending.empty()) {
                statements.push_back(x + "+=" + pending);
            }
            if (width > 0) {
                statements.push_back("(( " + x + "w += " + std::to_string(width) + " ))");
            }
            pending.clear();
            width = 0;
        };
        for (const auto& piece : pieces) {
            if (piece.kind == BashPiece::Case::word) {
                if (!pending.empty() && pending.back() == '\'' && piece.text.starts_with('\'')) {
                    pending.pop_back();
                    pending += piece.text.substr(1);
                } else {
                    pending += piece.text;
                }
                width += piece.width;
            } else {
                flush();
                statements.push_back("_quillfen_put " + piece.text + "; " + x + "+=$REPLY; (( " + x +
                                     "w += _quillfen_n ))");
            }
        }
        flush();
        return platform::joined(statements, "; ");
    }

    static BashPiece sgrWord(const std::vector<std::string>& parameters, Target target) {
        const std::string list = platform::joined(parameters, ";");
        return BashPiece::word(isRightSide(target) ? "'\\e[" + list + "m'" : "'\\[\\e[" + list + "m\\]'", 0);
    }

    BashPieces segmentPieces(const Pieces& pieces, const Theme::Style& style, Target target, bool keepBackground) {
        std::vector<std::string> open, close;
        for (const auto& [on, code] : {std::pair{style.bold, "1"}, std::pair{style.dim, "2"},
                                       std::pair{style.italic, "3"}, std::pair{style.underline, "4"}}) {
            if (on) {
                open.push_back(code);
            }
        }
        if (style.fg) {
            open.push_back(style.fg->sgrParameters(30));
        }
        if (style.bg) {
            open.push_back(style.bg->sgrParameters(40));
        }
        for (const auto& [on, code] : {std::pair{style.bold || style.dim, "22"}, std::pair{style.italic, "23"},
                                       std::pair{style.underline, "24"}, std::pair{style.fg.has_value(), "39"},
                                       std::pair{style.bg && !keepBackground, "49"}}) {
            if (on) {
                close.push_back(code);
            }
        }
        BashPieces result;
        if (!open.empty()) {
            result.push_back(sgrWord(open, target));
        }
        for (const auto& piece : pieces) {
            if (piece.kind == ThemeTemplate::Piece::Case::text) {
                for (auto& p : literalPieces(piece.text)) {
                    result.push_back(std::move(p));
                }
            } else {
                result.push_back(BashPiece::put("\"$" + valueName(piece.variable) + "\""));
            }
        }
        if (!close.empty()) {
            result.push_back(sgrWord(close, target));
        }
        return result;
    }

    // The separator glyph between two words of colour codes.
    BashPieces separatorPieces(const std::string& before, Target target, const std::string& after) {
        BashPieces pieces{BashPiece::word(before, 0)};
        for (auto& p : literalPieces(separator(target))) {
            pieces.push_back(std::move(p));
        }
        pieces.push_back(BashPiece::word(after, 0));
        return pieces;
    }

    std::string styledCode(const Pieces& pieces, const Theme::Style& style, Target target) {
        if (theme.powerline && style.bg) {
            const std::string u = style.bg->sgrParameters(30);
            const std::string b = style.bg->sgrParameters(40);
            std::string separatorCode;
            if (isRightSide(target)) {
                separatorCode = "if [[ $b != '" + u + "' ]]; then " +
                                written(separatorPieces("'\\e[" + u + "m'", target, "'\\e[39m'"), target) + "; fi";
            } else {
                separatorCode = "if [[ -n $b && $b != '" + u + "' ]]; then " +
                                written(separatorPieces("'\\[\\e[" + b + ";'$b'm\\]'", target, "'\\[\\e[39m\\]'"),
                                        target) +
                                "; fi";
            }
            return separatorCode + "; " + written(segmentPieces(pieces, style, target, true), target) + "; b='" + u +
                   "'";
        }
        const std::string code = written(segmentPieces(pieces, style, target, false), target);
        return theme.powerline ? endOfLine(target) + "; " + code : code;
    }

    std::string endOfLine(Target target) {
        const std::string x(1, target);
        if (theme.powerline && !isRightSide(target)) {
            return "if [[ -n $b ]]; then " +
                   written(separatorPieces("'\\[\\e[49;'$b'm\\]'", target, "'\\[\\e[39m\\]'"), target) + "; b=; fi";
        }
        return "if [[ -n $b ]]; then " + x + "+='\\e[49m'; b=; fi";
    }
};

// The file: its head, the setup lines inside the function, the body, then the tail.
std::string fileText(const Lines& head, const std::vector<std::string>& setup, const Lines& body, const Lines& tail) {
    std::string text;
    for (const auto& line : head) {
        text += line + "\n";
    }
    for (const auto& line : setup) {
        text += "  " + line + "\n";
    }
    for (const Lines* part : {&body, &tail}) {
        for (const auto& line : *part) {
            text += line + "\n";
        }
    }
    return text;
}

const char* const doNotEdit =
    "# Do not edit: `quillfen theme set` writes this file again. `quillfen theme off` removes it.";

} // namespace

namespace ThemeCompiler {

std::string zsh(const Theme& theme, GlyphLevel glyphs, Transient transient) {
    ZshBackend backend(theme, glyphs);
    SegmentWalker walker(backend);
    Lines body;
    for (size_t i = 0; i < theme.prompt.size(); ++i) {
        if (i != 0) {
            body.push_back("  p+=$'\\n'");
        }
        append(body, walker.list(theme.prompt[i], 'p', "theme.prompt[" + std::to_string(i) + "]"));
        if (i == 0 && !theme.rightFirstLine.empty()) {
            append(body, walker.list(theme.rightFirstLine, 'q', "theme.right_first_line"));
            append(body, {"  if [[ -n $q ]]; then",
                          "    reply=(\"$p\" \"$q\"); eval ${_quillfen_width_reply:?}; (( w = COLUMNS - reply[1] - reply[2] - 1 ))",
                          "    (( w > 0 )) && p+=${(l:w:: :)}$q", "  fi"});
        }
    }
    append(body, walker.list(theme.right, 'r', "theme.right"));
    append(body, walker.list(theme.continuation, 'c', "theme.continuation"));
    if (transient == Transient::on) {
        const auto& list = theme.transient.empty() && theme.prompt.size() >= 2 ? theme.prompt.back() : theme.transient;
        append(body, walker.list(list, 't', "theme.transient"));
    }
    if (theme.blankLineBefore) {
        body.push_back("  p=$'\\n'$p");
    }

    Lines lines{"# Compiled by Quillfen from the theme \"" + platform::withoutControlCharacters(theme.name) + "\" (glyphs: " +
                    std::string(glyphlevel::rawValue(glyphs)) + ").",
                doNotEdit,
                "_quillfen_theme_api=1",
                std::string("_quillfen_theme_git=") + (backend.readsRepository ? "1" : "0"),
                backend.asksGitStatus ? "_quillfen_theme_wants=(git)" : "_quillfen_theme_wants=()",
                "_quillfen_theme_tools=(" + sortedList(backend.tools) + ")",
                "_quillfen_theme_cmds=(" + sortedList(backend.commands) + ")",
                "_quillfen_theme_dir=(" + (backend.prepared.contains("dir") ? directoryArguments(theme) : "") + ")",
                "_quillfen_theme_build() {",
                "  emulate -L zsh",
                "  local p= q= r= c= t= b= w=" + (backend.locals.empty() ? "" : " " + platform::joined(backend.locals, " "))};
    append(backend.setup, backend.textsLines());
    return fileText(lines, backend.setup, body, {"  reply=(\"$p\" \"$r\" \"$c\" \"$t\")", "}"});
}

std::string bash(const Theme& theme, GlyphLevel glyphs) {
    BashBackend backend(theme, glyphs);
    SegmentWalker walker(backend);
    Lines body;
    for (size_t i = 0; i < theme.prompt.size(); ++i) {
        const bool last = i + 1 == theme.prompt.size();
        body.push_back("  l= lw=0");
        append(body, walker.list(theme.prompt[i], 'l', "theme.prompt[" + std::to_string(i) + "]"));
        std::optional<std::pair<Target, const std::vector<Theme::Segment>*>> side;
        if (i == 0 && !theme.rightFirstLine.empty()) {
            side = {'q', &theme.rightFirstLine};
        } else if (last && !theme.right.empty()) {
            side = {'r', &theme.right};
        }
        if (side) {
            const std::string s(1, side->first);
            append(body, walker.list(*side->second, side->first, s == "q" ? "theme.right_first_line" : "theme.right"));
            append(body, {"  if [[ -n $" + s + " ]] && (( lw + " + s + "w + 1 < ${COLUMNS:-80} )); then",
                          "    p+='\\[\\e7\\e['$(( ${COLUMNS:-80} - " + s + "w ))'G'$" + s + "'\\e[0m\\e8\\]'",
                          "  fi"});
        }
        body.push_back(last ? "  p+=$l" : "  p+=$l'\\n'");
    }
    append(body, walker.list(theme.continuation, 'c', "theme.continuation"));
    if (theme.blankLineBefore) {
        body.push_back("  p='\\n'$p");
    }

    Lines lines{"# Compiled by Quillfen from the theme \"" + platform::withoutControlCharacters(theme.name) + "\" (glyphs: " +
                    std::string(glyphlevel::rawValue(glyphs)) + "), for bash.",
                doNotEdit,
                "_quillfen_theme_api=1",
                std::string("_quillfen_theme_git=") + (backend.readsRepository ? "1" : "0"),
                std::string("_quillfen_theme_status=") + (backend.asksGitStatus ? "1" : "0"),
                "_quillfen_theme_tools='" + sortedList(backend.tools) + "'",
                "_quillfen_theme_build() {",
                "  local p= l= q= r= c= b= REPLY",
                "  local -i lw=0 qw=0 rw=0 cw=0",
                "  _quillfen_s=()"};
    return fileText(lines, backend.setup, body, {"  _quillfen_p=$p _quillfen_c=$c", "}"});
}

} // namespace ThemeCompiler

} // namespace quillfen::prompt

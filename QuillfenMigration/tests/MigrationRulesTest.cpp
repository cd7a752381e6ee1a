// Names of other managers' folders, and the start-up file line rules.
#include <gtest/gtest.h>

#include <random>

#include "QuillfenMigration/RuntimeMigration.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using namespace quillfen::migration;

namespace {

// Each row gives an app name, the version from its property list and the expected request, with an
// empty optional where the version must be refused.
TEST(VersionNames, XcodeTable) {
    struct Case {
        std::string app, shortVersion;
        std::optional<std::string> expected;
    };
    // "Xcode-16.0.app" with "16.0.1" shows that the property list wins over the name. Four pieces,
    // a letter in a piece and an empty version are refused, and whatever follows a plus sign in
    // the name is dropped.
    for (const Case& c : std::vector<Case>{
             {"Xcode.app", "16.0", "16.0.0"},
             {"Xcode-beta.app", "16.0", "16.0.0-beta"},
             {"Xcode-16.1.0-Beta.app", "16.1", "16.1.0-beta.1"},
             {"Xcode-16.1.0-Beta.2.app", "16.1", "16.1.0-beta.2"},
             {"Xcode-16.0.0-Release.Candidate.app", "16.0", "16.0.0-rc.1"},
             {"Xcode-16.0.app", "16.0.1", "16.0.1"},
             {"Xcode.app", "16.0.1.2", std::nullopt},
             {"Xcode.app", "16.0b", std::nullopt},
             {"Xcode.app", "", std::nullopt},
             {"Xcode-16.2+build.app", "16.2", "16.2.0"},
         }) {
        EXPECT_EQ(MigrationNames::xcodeVersion(c.app, c.shortVersion), c.expected) << c.app << " " << c.shortVersion;
    }
}

TEST(VersionNames, FolderNamesNotesAndDefaults) {
    // A numeric build after the plus stays part of the version, while a vendor suffix such as
    // "-zulu" or "-tem" is cut off.
    EXPECT_EQ(MigrationNames::leadingVersion("21.0.2+13-zulu"), "21.0.2+13");
    EXPECT_EQ(MigrationNames::leadingVersion("17.0.9-tem"), "17.0.9");
    // The dot with no digit after it ends the version, so the "+3" behind it is lost as well.
    EXPECT_EQ(MigrationNames::leadingVersion("1.2.+3"), "1.2");
    EXPECT_EQ(MigrationNames::leadingVersion("jruby-9.4"), std::nullopt);
    EXPECT_EQ(MigrationNames::javaVendorNote("zulu"), "Zulu build; Quillfen installs Temurin");
    EXPECT_EQ(MigrationNames::javaVendorNote("Custom64"), "Custom64 build; Quillfen installs Temurin");
    // Temurin is what Quillfen installs, so its short name gets no note, with or without the 64.
    EXPECT_EQ(MigrationNames::javaVendorNote("tem64"), std::nullopt);
    auto java = MigrationNames::versionOfFolder("openjdk64-17.0.10", "java");
    ASSERT_TRUE(java);
    EXPECT_EQ(java->request, "17.0.10");
    EXPECT_EQ(java->note, std::nullopt);
    // The result is dereferenced unchecked here and in the next line, so a parser that refuses
    // these names breaks the test itself instead of failing one expectation.
    EXPECT_EQ(MigrationNames::versionOfFolder("1.16.0-otp-26", "elixir")->request, "1.16.0");
    EXPECT_EQ(MigrationNames::versionOfFolder("ruby-3.3.0", "ruby")->request, "3.3.0");
    // "jruby-" contains "ruby-" but is another implementation and must not pass as a Ruby version.
    EXPECT_EQ(MigrationNames::versionOfFolder("jruby-9.4.5.0", "ruby"), std::nullopt);

    // Both v20.11.0 folders stand for one request, which leaves three versions. The plain name is
    // kept although the custom one is listed first. The default "18" fits two versions, and the
    // newer v18.20.1 gets the mark.
    auto found = MigrationNames::collect({}, "node", {"v18.19.0", "v18.20.1", "v20.11.0-custom", "v20.11.0"}, "18");
    ASSERT_EQ(found.versions.size(), 3u);
    EXPECT_EQ(found.versions[2].name, "v20.11.0");
    EXPECT_TRUE(found.versions[1].isDefault);
    EXPECT_EQ(found.versions[1].name, "v18.20.1");
    // With "stable" as the default, the newest version is marked.
    EXPECT_EQ(MigrationNames::collect({}, "node", {"v1.0.0", "v2.0.0"}, "stable").versions[1].isDefault, true);
}

TEST(VersionNames, NvmAliasChainStopsAfterTenSteps) {
    qtest::TempHome home;
    fs::path root = home.root() / "nvm";
    // An alias that names itself: default leads to loop and loop to loop. The lookup must come to
    // an end and return the name it last held.
    qtest::writeFile(root / "alias/default", "loop\n");
    qtest::writeFile(root / "alias/loop", "loop\n");
    EXPECT_EQ(MigrationNames::nvmDefaultAlias(root), "loop");
    // A chain through a subfolder: default names lts/iron, and that file holds the real version.
    qtest::writeFile(root / "alias/default", "lts/iron\n");
    qtest::writeFile(root / "alias/lts/iron", "v20.11.0\n");
    EXPECT_EQ(MigrationNames::nvmDefaultAlias(root), "v20.11.0");
}

// ---- line rules ----

using M = LegacyManager;
// The text put in front of a line that is turned off, copied into a string so that the expected
// results can be joined with plus.
const std::string off(RuntimeMigration::offMarker);

// One row of the table. Line numbers start at 1; changed lists the lines that are turned off, kept
// those reported but left on. A line in neither list is not reported.
struct LineCase {
    std::string name;
    std::string text;
    ManagerSet managers;
    std::vector<int> changed;
    std::vector<int> kept;
};

std::vector<int> numbers(const std::vector<RcLine>& lines) {
    std::vector<int> out;
    for (const auto& l : lines) {
        out.push_back(l.number);
    }
    return out;
}

// Each row is put through three checks: the reported lines, a second run that finds nothing more
// to do, and turning on, which must restore the text exactly.
TEST(LineRules, WorkedExamples) {
    const std::string pyenvBlock = "if command -v pyenv >/dev/null 2>&1; then\n"
                                   "  export PYENV_ROOT=\"$HOME/.pyenv\"\n"
                                   "  export PATH=\"$PYENV_ROOT/bin:$PATH\"\n"
                                   "  eval \"$(pyenv init -)\"\n"
                                   "fi\n";
    for (const LineCase& c : std::vector<LineCase>{
             {"nvm's usual lines",
              "export NVM_DIR=\"$HOME/.nvm\"\n"
              "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n"
              "[ -s \"$NVM_DIR/bash_completion\" ] && \\. \"$NVM_DIR/bash_completion\"  # completion\n",
              {M::nvm}, {1, 2, 3}, {}},
             {"pyenv if-block", pyenvBlock, {M::pyenv}, {1, 2, 3, 4, 5}, {}},
             {"pyenv if-block with an alias inside",
              "if command -v pyenv >/dev/null 2>&1; then\n"
              "  export PYENV_ROOT=\"$HOME/.pyenv\"\n"
              "  export PATH=\"$PYENV_ROOT/bin:$PATH\"\n"
              "  eval \"$(pyenv init -)\"\n"
              "  alias ll='ls -l'\n"
              "fi\n",
              {M::pyenv}, {3, 4}, {1, 2}},
             {"whole if on one line", "if which jenv > /dev/null; then eval \"$(jenv init -)\"; fi\n", {M::jenv}, {1}, {}},
             {"PATH shared with the user's folder", "export PATH=\"$HOME/.nvm/bin:$HOME/bin:$PATH\"\n", {M::nvm}, {}, {1}},
             {"an alias that runs nvm", "alias n='nvm use'\n", {M::nvm}, {}, {1}},
             {"a command over two lines",
              "export PATH=\"$HOME/.pyenv/bin:$PATH\" \\\n  && eval \"$(pyenv init -)\"\n", {M::pyenv}, {}, {1, 2}},
             {"sdk alone belongs to sdkman", "sdk use java 21\n", {M::sdkman}, {1}, {}},
             {"installers are never turned off", "export BUN_INSTALL=\"$HOME/.bun\"\nbun --version\n", {M::bun, M::deno}, {}, {}},
             {"lone fi belongs to nobody", "fi\n}\n", {M::nvm}, {}, {}},
             {"if-block with else is no block",
              "if command -v rbenv >/dev/null; then\n  eval \"$(rbenv init -)\"\nelse\n  echo none\nfi\n",
              {M::rbenv}, {}, {1, 2}},
             {"empty block", "{\n\n# only a comment\n}\n", {M::nvm}, {}, {}},
             {"PATH of only the old value", "PATH=\"$path\"\n", {M::nvm}, {}, {}},
             {"PATH with an empty piece", "export PATH=\"$HOME/.rbenv/bin::$PATH\"\n", {M::rbenv}, {}, {1}},
             {"appending PATH", "PATH+=:$HOME/.goenv/bin\n", {M::goenv}, {}, {1}},
             {"appending PATH of the manager only", "PATH+=$HOME/.goenv/bin\n", {M::goenv}, {1}, {}},
             {"lower-case path array", "path=($HOME/.nvm/bin $path)\n", {M::nvm}, {}, {1}},
             {"fpath list", "fpath=(${ASDF_DIR}/completions $fpath)\n", {M::asdf}, {1}, {}},
             {"brace group", "{\n  export NVM_DIR=\"$HOME/.nvm\"\n  . \"$NVM_DIR/nvm.sh\"\n}\n", {M::nvm}, {1, 2, 3, 4}, {}},
             {"hash inside quotes is no comment", "echo \"#\" ; . ~/.nvm/nvm.sh\n", {M::nvm}, {}, {1}},
             {"pipes stay in one segment", "rbenv init - | source /dev/stdin\n", {M::rbenv}, {1}, {}},
             {"here-document lines are kept",
              "cat <<EOF > note.txt\nexport NVM_DIR=$HOME/.nvm\nEOF\nexport NVM_DIR=\"$HOME/.nvm\"\n", {M::nvm}, {4}, {2}},
             {"pyenv-virtualenv mentions pyenv", "eval \"$(pyenv virtualenv-init -)\"\n", {M::pyenv}, {1}, {}},
             {"lines after an open quote", "echo \"start\nexport NVM_DIR=x\"\nexport NVM_DIR=y\n", {M::nvm}, {}, {2, 3}},
         }) {
        auto result = RuntimeMigration::turnOff(c.text, c.managers);
        EXPECT_EQ(numbers(result.changed), c.changed) << c.name;
        EXPECT_EQ(numbers(result.kept), c.kept) << c.name;
        // Lines already off must not get a second marker, or a repeated run would keep changing
        // the file.
        auto again = RuntimeMigration::turnOff(result.text, c.managers);
        EXPECT_TRUE(again.changed.empty()) << c.name;
        EXPECT_EQ(RuntimeMigration::turnOn(result.text, c.managers).text, c.text) << c.name;
    }
}

TEST(LineRules, TurningOnForOneManagerKeepsOthersOff) {
    const std::string text = "if command -v pyenv >/dev/null 2>&1; then\n"
                             "  export PYENV_ROOT=\"$HOME/.pyenv\"\n"
                             "  eval \"$(pyenv init -)\"\n"
                             "fi\n"
                             "{\n  . \"$HOME/.nvm/nvm.sh\"\n}\n";
    auto allOff = RuntimeMigration::turnOff(text, {M::pyenv, M::nvm});
    ASSERT_EQ(allOff.changed.size(), 7u);
    auto nvmOn = RuntimeMigration::turnOn(allOff.text, {M::nvm});
    // The bare braces name no manager. They must come back with the nvm line between them, or the
    // group would be left half open.
    EXPECT_EQ(numbers(nvmOn.changed), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(nvmOn.text, off + "if command -v pyenv >/dev/null 2>&1; then\n" + off + "  export PYENV_ROOT=\"$HOME/.pyenv\"\n" +
                              off + "  eval \"$(pyenv init -)\"\n" + off + "fi\n{\n  . \"$HOME/.nvm/nvm.sh\"\n}\n");
    auto pyenvOn = RuntimeMigration::turnOn(allOff.text, {M::pyenv});
    EXPECT_EQ(numbers(pyenvOn.changed), (std::vector<int>{1, 2, 3, 4}));
    // The brace group stays whole: its "{" follows the nvm line after it.
    EXPECT_NE(pyenvOn.text.find(off + "{\n" + off + "  . \"$HOME/.nvm/nvm.sh\"\n" + off + "}\n"), std::string::npos);
    // Asking for all managers, including those that never had a line here, must still give the
    // exact starting text.
    std::set<M> every(Legacy::allCases().begin(), Legacy::allCases().end());
    EXPECT_EQ(RuntimeMigration::turnOn(allOff.text, every).text, text);
}

TEST(LineRules, LineEndsAndMarkers) {
    // The marker goes in front and the carriage return stays at the end of the line. The reported
    // text leaves out the line ending.
    auto crlf = RuntimeMigration::turnOff("export NVM_DIR=x\r\necho hi\r\n", {M::nvm});
    EXPECT_EQ(crlf.text, off + "export NVM_DIR=x\r\necho hi\r\n");
    EXPECT_EQ(crlf.changed, (std::vector<RcLine>{{1, "export NVM_DIR=x"}}));
    // A last line without a newline must not gain one.
    EXPECT_EQ(RuntimeMigration::turnOff("export NVM_DIR=x", {M::nvm}).text, off + "export NVM_DIR=x");
    // A marker after spaces is not a turned-off line; a marker inside a here-document is text.
    std::string indented = "  " + off + "export NVM_DIR=x\n";
    // Turning on looks for the marker at the very start of a line, so this text comes back
    // unchanged.
    EXPECT_EQ(RuntimeMigration::turnOn(indented, {M::nvm}).text, indented);
    std::string heredoc = "cat <<'X'\n" + off + "export NVM_DIR=x\nX\n";
    EXPECT_EQ(RuntimeMigration::turnOn(heredoc, {M::nvm}).text, heredoc);
}

// ---- round trip over a corpus, with the shells checking every file ----

const std::vector<std::string>& corpus() {
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid. The texts mix blocks, loops, a case, a here-document, a continued command and a
    // function, places where one commented line could break the syntax.
    static const std::vector<std::string> files{
        "# ~/.zshrc\nexport ZSH=\"$HOME/.oh-my-zsh\"\nplugins=(git)\n"
        "export NVM_DIR=\"$HOME/.nvm\"\n[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"  # loads nvm\n"
        "[ -s \"$NVM_DIR/bash_completion\" ] && \\. \"$NVM_DIR/bash_completion\"\n"
        "eval \"$(rbenv init - zsh)\"\nalias ll='ls -la'\n",
        "if command -v pyenv >/dev/null 2>&1; then\n  export PYENV_ROOT=\"$HOME/.pyenv\"\n"
        "  export PATH=\"$PYENV_ROOT/bin:$PATH\"\n  eval \"$(pyenv init -)\"\nfi\n"
        "if which jenv > /dev/null; then eval \"$(jenv init -)\"; fi\n",
        "{\n  export VOLTA_HOME=\"$HOME/.volta\"\n  export PATH=\"$VOLTA_HOME/bin:$PATH\"\n}\n"
        "export SDKMAN_DIR=\"$HOME/.sdkman\"\n[[ -s \"$SDKMAN_DIR/bin/sdkman-init.sh\" ]] && source \"$SDKMAN_DIR/bin/sdkman-init.sh\"\n",
        "eval \"$(fnm env --use-on-cd)\"\n. \"$HOME/.asdf/asdf.sh\"\nfpath=(${ASDF_DIR}/completions $fpath)\n"
        "eval \"$(mise activate zsh)\"\nexport MISE_ENV=dev\n"
        "source /usr/local/share/chruby/chruby.sh\nchruby ruby-3.3.0\n",
        "[[ -s \"$HOME/.rvm/scripts/rvm\" ]] && source \"$HOME/.rvm/scripts/rvm\"\nexport PATH=\"$PATH:$HOME/.rvm/bin\"\n"
        "if [ -d \"$HOME/.nodenv\" ]; then\n  export PATH=\"$HOME/.nodenv/bin:$PATH\"\n  eval \"$(nodenv init -)\"\nfi\n"
        "export GOENV_ROOT=\"$HOME/.goenv\"\nexport PATH=\"$GOENV_ROOT/bin:$PATH\"\neval \"$(goenv init -)\"\n",
        "cat > /dev/null <<EOF\nexport NVM_DIR=$HOME/.nvm\neval \"\\$(pyenv init -)\"\nEOF\n"
        "export PATH=\"$HOME/.rbenv/bin:$PATH\" \\\n  && eval \"$(rbenv init -)\"\n"
        "case $TERM in\n  xterm) eval \"$(rbenv init -)\" ;;\nesac\n"
        "while false; do\n  eval \"$(pyenv init -)\"\ndone\n",
        "export BUN_INSTALL=\"$HOME/.bun\"\nexport PATH=\"$BUN_INSTALL/bin:$PATH\"\n. \"$HOME/.deno/env\"\n"
        "eval \"$(xcodes completion zsh)\"\n"
        "function use_node() {\n  nvm use \"$1\"\n}\n"
        "if [ -n \"$PS1\" ]; then\n  eval \"$(rbenv init -)\"\n  echo ready\nfi\n",
    };
    return files;
}

// With -n the shell only parses the file and runs none of its commands, so the managers named in
// it need not be installed.
bool shellAccepts(const std::string& shell, const fs::path& file) {
    quillfen::platform::SubprocessOptions options;
    options.argv = {shell, "-n", file.string()};
    auto result = quillfen::platform::Subprocess::run(options);
    return result.succeeded();
}

// Takes random groups of managers off and on again for each text. After every step both shells
// must still accept the file, and at the end it must equal the original.
TEST(LineRules, OffThenOnGivesTheFileBackAndShellsAcceptEveryStep) {
    qtest::TempHome home;
    // A fixed seed gives the same picks on each run, so a failure can be repeated. The remainder
    // is taken straight from the generator, whose output the standard fixes, while its
    // distributions may differ between libraries.
    std::mt19937 random(24);
    const auto& all = Legacy::allCases();
    int checked = 0;
    for (size_t f = 0; f < corpus().size(); ++f) {
        const std::string& text = corpus()[f];
        fs::path original = home.root() / ("original-" + std::to_string(f));
        qtest::writeFile(original, text);
        // The untouched text must pass first; otherwise a later syntax error could not be put down
        // to the markers.
        ASSERT_TRUE(shellAccepts("zsh", original)) << f;
        ASSERT_TRUE(shellAccepts("bash", original)) << f;
        for (int round = 0; round < 6; ++round) {
            // Managers turned off in two steps, then turned on in another order.
            ManagerSet first, second;
            for (LegacyManager m : all) {
                // 0 puts the manager in the first group, 1 in the second, and 2 leaves it on, so
                // the groups never overlap and either may be empty.
                auto pick = random() % 3;
                if (pick == 0) {
                    first.insert(m);
                } else if (pick == 1) {
                    second.insert(m);
                }
            }
            // a has the first group off and b has both. c turns the second group on again while
            // the first stays off, and d turns on what is left.
            auto a = RuntimeMigration::turnOff(text, first);
            auto b = RuntimeMigration::turnOff(a.text, second);
            ManagerSet both = first;
            both.insert(second.begin(), second.end());
            auto c = RuntimeMigration::turnOn(b.text, second);
            auto d = RuntimeMigration::turnOn(c.text, both);
            for (const std::string* step : {&a.text, &b.text, &c.text, &d.text}) {
                fs::path file = home.root() / "step";
                qtest::writeFile(file, *step);
                // The file number and the whole text are printed on failure, since the step file
                // is overwritten by the next one.
                EXPECT_TRUE(shellAccepts("zsh", file)) << f << ":\n" << *step;
                EXPECT_TRUE(shellAccepts("bash", file)) << f << ":\n" << *step;
                ++checked;
            }
            // Turning both groups on at once must give the same text as the two steps that led to
            // d.
            EXPECT_EQ(RuntimeMigration::turnOn(b.text, both).text, text) << f;
            EXPECT_EQ(d.text, text) << f;
        }
    }
    // Seven texts, six rounds and four steps make 168. The count shows that no round was skipped.
    EXPECT_EQ(checked, static_cast<int>(corpus().size()) * 6 * 4);
}

} // namespace

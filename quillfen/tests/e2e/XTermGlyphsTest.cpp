#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuillfenIcons/AsciiTerminals.hpp"
#include "X11Session.hpp"
#include "platform/Subprocess.hpp"
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using quillfen::tool::test::runTool;
using quillfen::tool::test::toolPath;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A real xterm on a private X server, with the prompt theme lean at the automatic glyph
// choice: its plain prompt signs with U+276F, which xterm's core font "fixed" lacks.
class XTermGlyphsTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    quillfen::ui::viewtest::X11Session x;
    fs::path fonts = home.root() / "fonts";

    std::vector<std::string> environment() const {
        auto env = home.environment();
        env["DISPLAY"] = x.display();
        env["LANG"] = "C.UTF-8";
        env.erase("LC_ALL");
        env.erase("LC_CTYPE");
        env["PATH"] = "/usr/bin:/bin";
        env["FONTCONFIG_FILE"] = (fonts / "fonts.conf").string();
        env.erase("XENVIRONMENT");
        env.erase("XAPPLRESDIR");
        return quillfen::platform::environmentEntries(env);
    }

    void SetUp() override {
        ASSERT_EQ(runTool({"install", "zsh"}, environment()).exitCode, 0);
        const auto set = runTool({"theme", "set", "lean", "--glyphs", "auto"}, environment());
        ASSERT_EQ(set.exitCode, 0) << set.stderrData;
        ASSERT_TRUE(fs::exists(home.config() / "quillfen/shell/prompt.ascii.zsh"));
        // A font of its own with every symbol of the plain prompt, that a face can name.
        std::vector<uint32_t> symbols;
        for (char32_t c : quillfen::icons::AsciiTerminals::promptSymbols(home.paths())) {
            symbols.push_back(static_cast<uint32_t>(c));
        }
        ASSERT_FALSE(symbols.empty());
        fs::create_directories(fonts / "installed");
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/python3", std::string(QUILLFEN_SOURCE_DIR) + "/QuillfenIcons/tests/fixtures/make_fonts.py"};
        options.input = nlohmann::json::array({{{"file", (fonts / "installed/Prompt.ttf").string()},
                                                {"family", "Prompt Symbols Mono"},
                                                {"ps", "PromptSymbolsMono-Regular"},
                                                {"mono", true},
                                                {"codepoints", symbols}}})
                            .dump();
        const auto made = quillfen::platform::Subprocess::run(options);
        ASSERT_TRUE(made.succeeded()) << made.stderrData;
        qtest::writeFile(fonts / "fonts.conf",
                         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" +
                             (fonts / "installed").string() + "</dir>\n  <cachedir>" + (fonts / "cache").string() +
                             "</cachedir>\n</fontconfig>\n");
    }

    // The resources xrdb would load, as the server's RESOURCE_MANAGER property.
    void setResources(const std::string& text) const {
        x.run({"/usr/bin/xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text});
        ASSERT_THAT(x.run({"/usr/bin/xprop", "-root", "RESOURCE_MANAGER"}), HasSubstr(text.substr(0, text.find('\n'))));
    }

    // What zsh in a real xterm does with the prompt: the compiled file it loads and the
    // preview of lean in it. xterm ends when the command does.
    std::string inXTerm() const {
        const fs::path out = home.root() / "xterm-out";
        fs::remove(out);
        quillfen::platform::SubprocessOptions options;
        options.argv = {"/usr/bin/xterm", "-geometry", "80x24+10+10", "-e", "/usr/bin/zsh", "-ic",
                        "_quillfen_prompt_file; print -r -- \"file=${REPLY:t}\" >" + out.string() + "; " + toolPath() +
                            " theme preview lean >>" + out.string() + " 2>&1"};
        options.environment = environment();
        options.deadline = std::chrono::seconds(60);
        const auto ran = quillfen::platform::Subprocess::run(options);
        EXPECT_EQ(ran.exitCode, 0) << ran.stderrData;
        return fs::exists(out) ? qtest::readFile(out) : "(xterm wrote nothing: " + ran.stderrData + ")";
    }
};

TEST_F(XTermGlyphsTest, ItsCoreFontGetsTheLettersOnlyPromptAndAFaceWithTheSymbolsThePlainOne) {
    const fs::path asciiTerminals = home.config() / "quillfen/shell/ascii-terminals";
    // The core font xterm uses by default; the face of another program is no face of xterm's.
    ASSERT_NO_FATAL_FAILURE(setResources("XTerm*utf8Fonts.font: fixed\nXTerm*font: fixed\nURxvt*faceName: Mono\n"));
    const auto status = runTool({"icons"}, environment());
    ASSERT_EQ(status.exitCode, 0) << status.stderrData;
    EXPECT_EQ(qtest::readFile(asciiTerminals), "process:xterm\n");
    auto shown = inXTerm();
    EXPECT_THAT(shown, HasSubstr("file=prompt.ascii.zsh\n"));
    EXPECT_THAT(shown, HasSubstr("> "));
    EXPECT_THAT(shown, Not(HasSubstr("\u276F"))) << shown;

    // A face whose font has the symbols: xterm draws them.
    ASSERT_NO_FATAL_FAILURE(setResources("XTerm*faceName: Prompt Symbols Mono\nXTerm*font: fixed\n"));
    ASSERT_EQ(runTool({"icons"}, environment()).exitCode, 0);
    EXPECT_EQ(qtest::readFile(asciiTerminals), "");
    shown = inXTerm();
    EXPECT_THAT(shown, HasSubstr("file=prompt.plain.zsh\n"));
    EXPECT_THAT(shown, HasSubstr("\u276F")) << shown;

    // Rendering turned off: the core font again.
    ASSERT_NO_FATAL_FAILURE(
        setResources("XTerm*faceName: Prompt Symbols Mono\nXTerm*renderFont: false\nXTerm*font: fixed\n"));
    ASSERT_EQ(runTool({"icons"}, environment()).exitCode, 0);
    EXPECT_EQ(qtest::readFile(asciiTerminals), "process:xterm\n");
}

// Choosing a glyph level other than auto leaves no letters-only twin to load.
TEST_F(XTermGlyphsTest, AChosenLevelIsKeptInXTerm) {
    ASSERT_NO_FATAL_FAILURE(setResources("XTerm*utf8Fonts.font: fixed\nXTerm*font: fixed\nURxvt*faceName: Mono\n"));
    ASSERT_EQ(runTool({"icons"}, environment()).exitCode, 0);
    ASSERT_EQ(runTool({"theme", "set", "lean", "--glyphs", "unicode"}, environment()).exitCode, 0);
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/shell/prompt.ascii.zsh"));
    EXPECT_THAT(inXTerm(), HasSubstr("file=prompt.zsh\n"));
}

// A resource file named by XENVIRONMENT that is a FIFO is passed over, not waited on.
TEST_F(XTermGlyphsTest, AResourceFileThatIsAFifoIsPassedOver) {
    ASSERT_NO_FATAL_FAILURE(setResources("XTerm*utf8Fonts.font: fixed\nXTerm*font: fixed\n"));
    const fs::path fifo = home.root() / "resources-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto env = environment();
    env.push_back("XENVIRONMENT=" + fifo.string());
    const auto status = runTool({"icons"}, env);
    ASSERT_EQ(status.exitCode, 0) << status.stderrData;
    EXPECT_EQ(qtest::readFile(home.config() / "quillfen/shell/ascii-terminals"), "process:xterm\n");
}

} // namespace

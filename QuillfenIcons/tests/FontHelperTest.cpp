/*
 * Checks how FontHelper drives the installer program: which arguments it passes, and how it turns
 * the program's output lines, error text and exit status into results or an IconsError. Most tests
 * run a small shell script that FakeInstaller writes into the temporary home. The script saves its
 * arguments for the test to compare, then plays back prepared output. Fakes made in one folder
 * share their files, so a new one replaces the program and answers of the one before. One test
 * runs the real installer on real configuration files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/IconsError.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::icons;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using nlohmann::json;

namespace {

// A stand-in installer: records its arguments one per line, writes the given standard
// output and error, and exits with the given status.
class FakeInstaller {
public:
    // The output and error texts go through files and cat, so they need no shell quoting. The
    // folder's path is put between single quotes and must not contain one. The text in before is
    // pasted in as shell code ahead of both cat commands, so it has to end with its own newline.
    FakeInstaller(const fs::path& folder, const std::string& out, const std::string& err = "", int status = 0,
                  const std::string& before = "")
        : program_(folder / "quillfen-runtimes"), args_(folder / "args") {
        fs::create_directories(folder);
        qtest::writeFile(folder / "out", out);
        qtest::writeFile(folder / "err", err);
        qtest::writeFile(program_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_.string() + "'\n" + before +
                                       "cat '" + (folder / "err").string() + "' >&2\ncat '" +
                                       (folder / "out").string() + "'\nexit " + std::to_string(status) + "\n");
        ::chmod(program_.c_str(), 0755);
    }
    FontHelper helper() const { return FontHelper(program_, quillfen::platform::UserPaths::current()); }
    std::string args() const { return qtest::readFile(args_); }

private:
    fs::path program_;
    fs::path args_;
};

// Gives the message of an IconsError, or an empty string when nothing is thrown. Other exceptions
// pass through and fail the test.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const IconsError& e) {
        return e.what();
    }
    return "";
}

class FontHelperRuns : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Initialized from home, so it has to be declared after it.
    fs::path dir = home.root() / "fake";
    const std::string answer = R"({"fonts":[{"installed":true,"name":"Hack","size":5}],"release":"v3"})";
};

TEST_F(FontHelperRuns, ListReadsTheAnswerAmongEvents) {
    struct Case {
        std::string name;
        std::string out;
        std::string release;
    };
    // Lines that are no answer are passed over: events, text that isn't JSON, a JSON array, blank
    // lines. Of several answers the last counts, so v1 followed by v3 gives v3.
    const std::vector<Case> cases = {
        {"between events", R"({"event":"step","step":"x"})" "\n" + answer + "\n" R"({"event":"info","message":"m"})" "\n", "v3"},
        {"the later of two", R"({"fonts":[],"release":"v1"})" "\n" + answer + "\n", "v3"},
        {"no final newline", "not json\n[1,2]\n\n" + answer, "v3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstaller fake(dir, c.out);
        auto release = fake.helper().list(false);
        EXPECT_EQ(release.release, c.release);
        EXPECT_EQ(fake.args(), "--json\nfont\nlist\n");
    }
    FakeInstaller fake(dir, answer);
    EXPECT_EQ(fake.helper().list(true),
              (FontHelper::Release{.release = "v3", .fonts = {{.name = "Hack", .size = 5, .installed = true}}}));
    EXPECT_EQ(fake.args(), "--json\nfont\nlist\n--refresh\n");
}

TEST_F(FontHelperRuns, FailuresBecomeOneSentence) {
    struct Case {
        std::string name;
        std::string out;
        std::string err;
        int status;
        std::string message;
    };
    // An error event outweighs both exit status 0 and a valid answer after it. Without such an
    // event the error text is used, trimmed and with one program name taken off, so a doubled name
    // keeps its second copy.
    const std::vector<Case> cases = {
        {"error event with status 0", R"({"event":"error","message":"it broke"})" "\n" + answer + "\n", "", 0,
         "it broke"},
        {"error event without a message", R"({"event":"error"})", "", 1,
         "It stopped before it finished, without saying why"},
        {"the program's name is taken off", "", "quillfen-runtimes: the sentence\n", 1, "the sentence"},
        {"only once", "", "  quillfen-runtimes: quillfen-runtimes: twice\n\n", 2, "quillfen-runtimes: twice"},
        {"nothing said", "", "", 1, "It stopped before it finished, without saying why"},
        {"no answer line", R"({"event":"info","message":"m"})" "\n", "", 0,
         "It stopped before it finished, without saying why"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstaller fake(dir, c.out, c.err, c.status);
        EXPECT_EQ(failure([&] { fake.helper().list(false); }), c.message);
    }
    // Only the start of the sentence is compared, as rfind with position 0 gives 0 just for a
    // prefix; what follows is left open.
    EXPECT_EQ(failure([&] { FontHelper(dir / "missing", quillfen::platform::UserPaths::current()).list(false); }).rfind("Quillfen couldn't run one of its parts: ", 0),
              0u);
}

TEST_F(FontHelperRuns, InstallReportsProgressAndTheInstalledFiles) {
    std::vector<std::pair<int64_t, std::optional<int64_t>>> seen;
    auto record = [&](int64_t bytes, std::optional<int64_t> total) { seen.emplace_back(bytes, total); };
    // The second progress event has no bytes and a null total, and is reported as 0 with no total.
    // The last event has a number as its name and must not displace the valid one before it.
    FakeInstaller fake(dir, R"({"event":"progress","bytes":10,"total":20})" "\n"
                            R"({"event":"progress","total":null})" "\n"
                            R"({"event":"font-installed","name":"Hack","release":"v3","files":["/f/a.ttf"]})" "\n"
                            R"({"event":"font-installed","name":1})" "\n");
    auto installed = fake.helper().install("Hack", record);
    EXPECT_EQ(installed, (FontHelper::Installed{.name = "Hack", .release = "v3", .files = {"/f/a.ttf"}}));
    EXPECT_EQ(fake.args(), "--json\nfont\ninstall\nHack\n");
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, std::optional<int64_t>>>{{10, 20}, {0, std::nullopt}}));

    seen.clear();
    // The script exits with status 0, yet without a font-installed event the install still counts
    // as failed.
    FakeInstaller onlyProgress(dir, R"({"event":"progress","bytes":3})" "\n");
    EXPECT_EQ(failure([&] { onlyProgress.helper().install("Hack", record); }),
              "The font was downloaded, but Quillfen couldn't tell which files it installed");
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, std::optional<int64_t>>>{{3, std::nullopt}}));
}

TEST_F(FontHelperRuns, UninstallGivesTheRemovedFiles) {
    FakeInstaller removed(dir, R"({"event":"font-removed","files":["/f/a.ttf","/f/b.ttf"],"name":"Hack"})");
    EXPECT_EQ(removed.helper().uninstall("Hack"), (std::vector<std::string>{"/f/a.ttf", "/f/b.ttf"}));
    EXPECT_EQ(removed.args(), "--json\nfont\nuninstall\nHack\n");
    FakeInstaller none(dir, R"({"event":"font-removed","files":[],"name":"Hack"})");
    EXPECT_EQ(none.helper().uninstall("Hack"), std::vector<std::string>{});
}

TEST_F(FontHelperRuns, GetReadsBareJsonAndSetPassesJsonText) {
    // Blank output means the key is missing, while the text null is a value of its own: the first
    // gives nullopt, the second a JSON null.
    const std::vector<std::pair<std::string, std::optional<json>>> cases = {
        {"\n", std::nullopt}, {"", std::nullopt}, {" \n \n", std::nullopt},
        {"42\n", json(42)},   {"null\n", json(nullptr)}, {"\"a/b\"\n", json("a/b")},
    };
    for (const auto& [out, expected] : cases) {
        SCOPED_TRACE(out);
        FakeInstaller fake(dir, out);
        EXPECT_EQ(fake.helper().jsoncGet("/x/settings.json", "k"), expected);
        EXPECT_EQ(fake.args(), "--json\njsonc\nget\n/x/settings.json\nk\n");
    }
    FakeInstaller notJson(dir, "{oops\n");
    EXPECT_THROW(notJson.helper().tomlGet("/x/a.toml", "font.size"), json::parse_error);

    FakeInstaller fake(dir, "");
    fake.helper().tomlSet("/x/a.toml", "font.normal.family", "Hack/Mono");
    EXPECT_EQ(fake.args(), "--json\ntoml\nset\n/x/a.toml\nfont.normal.family\n\"Hack/Mono\"\n");
    fake.helper().jsoncRemove("/x/s.json", "editor.fontFamily");
    EXPECT_EQ(fake.args(), "--json\njsonc\nremove\n/x/s.json\neditor.fontFamily\n");
    // With the old record gone, a missing args file afterwards proves the program was never
    // started: the byte 0xff is not valid UTF-8, so turning the value into JSON text throws first.
    fs::remove(dir / "args");
    EXPECT_THROW(fake.helper().jsoncSet("/x/s.json", "k", json("\xff")), json::type_error);
    EXPECT_FALSE(fs::exists(dir / "args"));
}

// The loop writes 2000 lines of 130 bytes to standard output and 2000 of 101 to standard error,
// about 260 and 202 kB. A helper that read one stream to its end before the other would hang, with
// the script blocked on the full pipe.
TEST_F(FontHelperRuns, LargeStandardErrorWhileStandardOutputStreams) {
    // Far more than a pipe holds on both streams, written before the answer.
    FakeInstaller fake(dir, answer + "\n", "", 0,
                       "i=0; while [ $i -lt 2000 ]; do echo '{\"event\":\"info\",\"message\":\"" +
                           std::string(100, 'm') + "\"}'; echo " + std::string(100, 'e') +
                           " >&2; i=$((i+1)); done\n");
    EXPECT_EQ(fake.helper().list(false).release, "v3");
}

// The real installer's edit commands on real files.
TEST_F(FontHelperRuns, RealInstallerEditsJsoncAndToml) {
    FontHelper helper(fs::path(QUILLFEN_BIN_DIR) / "quillfen-runtimes", home.paths());
    const fs::path settings = home.config() / "Code/User/settings.json";
    // The comment and the trailing comma are not strict JSON; both must survive the edits.
    const std::string original = "{\n  // my font\n  \"editor.fontSize\": 13,\n}\n";
    qtest::writeFile(settings, original);
    EXPECT_EQ(helper.jsoncGet(settings, "terminal.integrated.fontFamily"), std::nullopt);
    helper.jsoncSet(settings, "terminal.integrated.fontFamily", "'Hack Nerd Font Mono', monospace");
    EXPECT_EQ(helper.jsoncGet(settings, "terminal.integrated.fontFamily"), json("'Hack Nerd Font Mono', monospace"));
    EXPECT_EQ(helper.jsoncGet(settings, "editor.fontSize"), json(13));
    EXPECT_NE(qtest::readFile(settings).find("// my font"), std::string::npos);
    helper.jsoncRemove(settings, "terminal.integrated.fontFamily");
    EXPECT_EQ(helper.jsoncGet(settings, "terminal.integrated.fontFamily"), std::nullopt);
    // The trailing comma the file had stays.
    EXPECT_EQ(qtest::readFile(settings), original);

    const fs::path alacritty = home.config() / "alacritty/alacritty.toml";
    qtest::writeFile(alacritty, "# colours below\n[font]\nsize = 12 # points\n");
    // In TOML the dots walk through tables, so font.size finds size under [font]. In the JSON
    // settings above, the whole dotted text is one key.
    helper.tomlSet(alacritty, "font.normal.family", "Hack Nerd Font Mono");
    EXPECT_EQ(helper.tomlGet(alacritty, "font.normal.family"), json("Hack Nerd Font Mono"));
    EXPECT_EQ(helper.tomlGet(alacritty, "font.size"), json(12));
    EXPECT_NE(qtest::readFile(alacritty).find("size = 12 # points"), std::string::npos);
    helper.tomlRemove(alacritty, "font.normal.family");
    EXPECT_EQ(helper.tomlGet(alacritty, "font.normal.family"), std::nullopt);

    const fs::path list = home.root() / "list.json";
    qtest::writeFile(list, "[1]\n");
    EXPECT_EQ(failure([&] { helper.jsoncGet(list, "a"); }), list.string() + " does not hold a JSON object");
}

} // namespace

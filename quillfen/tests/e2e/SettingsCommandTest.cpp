/*
 * Runs the `settings` command as a separate process against a temporary home, then checks its
 * status, its two output streams and what it left behind: stored values, shell pipes, picture
 * files and change notices on the session bus. The fixture points the bus address at a socket path
 * inside that home, so the app counts as not running unless a test starts a bus and claims the
 * app's name. A value set by one run and read by a later one has to have gone through the store,
 * and several tests rely on that order. The later tests cover stores that are damaged, linked,
 * locked or changed by two runs at once.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/Posix.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/DbusSession.hpp"
#include "testing/TempHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillfen::tool::test;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class SettingsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus: the app counts as not running.
        home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.root() / "no-bus").string());
    }

    // Takes the words by value so that the insertion stays local. An empty list runs bare
    // `settings`, which lists the groups. The result is returned unchecked because many tests
    // expect a refusal.
    quillfen::platform::SubprocessResult settings(std::vector<std::string> words) const {
        words.insert(words.begin(), "settings");
        return runTool(words);
    }

    // Built before SetUp runs, which needs its root for the bus address.
    qtest::TempHome home;
};

} // namespace

TEST_F(SettingsCommandTest, ListsEveryGroupAndNotesTheAppIsNotRunning) {
    auto all = settings({});
    ASSERT_EQ(all.exitCode, 0) << all.stderrData;
    // The two later headers include the line breaks before them, so an empty line between groups
    // is part of what is checked.
    for (const char* header : {"app \u2014 ", "\n\nterminals \u2014 ", "\n\ncolors \u2014 "}) {
        EXPECT_THAT(all.stdoutData, HasSubstr(header));
    }
    EXPECT_THAT(all.stdoutData, HasSubstr("\n  colors.custom.syntax.suggestion  "));

    auto app = settings({"list", "app"});
    ASSERT_EQ(app.exitCode, 0) << app.stderrData;
    EXPECT_THAT(app.stdoutData, StartsWith("app \u2014 Quillfen's own window: light or dark, its colors, and opening "
                                           "at login.\n  app.appearance     system   (default)  "));
    // The question mark fills the value column where the answer has to come from the running app.
    // The note at the end of the listing explains it, on standard output, since a listing with
    // unknown values still succeeds.
    EXPECT_THAT(app.stdoutData, HasSubstr("\n  app.accessibility  ?                   Whether Quillfen may use "));
    EXPECT_THAT(app.stdoutData, HasSubstr("\n\n? Quillfen is not running: open it first ("));
    EXPECT_THAT(app.stdoutData, EndsWith(")\n"));
    EXPECT_EQ(app.stderrData, "");
}

TEST_F(SettingsCommandTest, UsageUnknownKeysAndOutsideTextOnStandardError) {
    struct Case {
        std::vector<std::string> words;
        std::string start;
    };
    const std::vector<Case> cases = {
        {{"get"}, "quillfen: usage: quillfen settings"},
        {{"set", "colors.scheme"}, "quillfen: usage: quillfen settings"},
        {{"get", "Colors.Schem"}, "quillfen: unknown setting: colors.schem (did you mean colors.scheme"},
        {{"set", "colors.custom.red", "\x1b[31m"},
         "quillfen: colors.custom.red: expected a color like #1a2b3c, got \\u{1B}[31m\n"},
        {{"get", "app.open-at-login"}, "quillfen: Quillfen is not running: open it first ("},
    };
    for (const auto& c : cases) {
        auto r = settings(c.words);
        EXPECT_EQ(r.exitCode, 1) << c.words[0];
        EXPECT_EQ(r.stdoutData, "") << c.words[0];
        EXPECT_THAT(r.stderrData, StartsWith(c.start));
    }
    EXPECT_THAT(settings({"get"}).stderrData, HasSubstr("\nsee quillfen settings --help\n"));
    // The refused color must not leave a custom palette file behind.
    EXPECT_FALSE(fs::exists(home.config() / "quillfen/colors/custom.json"));
}

TEST_F(SettingsCommandTest, AnOpenShellsPipeGetsTheSwitchFrame) {
    const fs::path channel = home.runtime() / "quillfen";
    fs::create_directories(channel);
    // Sets the folder to owner access alone, whatever the umask left when it was created.
    fs::permissions(channel, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path down = channel / "4242.dn";
    ASSERT_EQ(::mkfifo(down.c_str(), 0600), 0);
    // With O_NONBLOCK a pipe opens for reading at once, without waiting for a writer. It has to be
    // open before the tool runs: a non-blocking open for writing fails while a pipe has no reader.
    const int reader = ::open(down.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    auto r = settings({"set", "colors.scheme", "nord"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_EQ(r.stdoutData, "colors.scheme: off \u2192 nord\ncolors: Nord\n"
                            "the zsh integration is not installed yet: run `quillfen install`\n"
                            "open shells asked to switch: 1 (a tab opened before this version of Quillfen needs to be "
                            "reopened)\n");
    // The first change also writes the icon-terminals file, which tells the shells on its own.
    const std::string frame = quillfen::protocol::Frame{{"T"}}.encode();
    char buffer[64];
    ssize_t n = ::read(reader, buffer, sizeof buffer);
    // read returns -1 when nothing is waiting, and cast to size_t that would be an enormous
    // length, so it becomes an empty string instead. This read also empties the pipe, so the next
    // one sees the second run's frame alone.
    const std::string first(buffer, n > 0 ? size_t(n) : 0);
    EXPECT_TRUE(first == frame || first == frame + frame) << first;
    r = settings({"set", "colors.scheme", "dracula"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    n = ::read(reader, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0), frame);

    // A change the shells do not draw tells none of them.
    r = settings({"set", "terminals.zed-input", "on"});
    EXPECT_EQ(r.stdoutData, "terminals.zed-input: off \u2192 on\nQuillfen turns its input method on (when it opens, if "
                            "it is not running)\nQuillfen is not running: it uses this when it opens\n");
    // Zero means no writer has the pipe open, and a negative result means nothing is waiting;
    // either way no frame was sent.
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
}

TEST_F(SettingsCommandTest, TheRunningAppHearsTheChangedKeysOnce) {
    qtest::DbusSession bus;
    auto center = quillfen::platform::NotificationCenter::connectSession();
    ASSERT_TRUE(center);
    quillfen::settings::SettingsChannel channel(center, quillfen::platform::UserPaths::current());
    std::mutex lock;
    std::vector<std::vector<std::string>> heard;
    // Subscribed before the first change is made, so no notice can slip by. The lock covers the
    // list because the callback may run on another thread while the test reads it.
    auto observation = channel.observeChanged([&](const std::vector<std::string>& keys) {
        std::lock_guard guard(lock);
        heard.push_back(keys);
    });
    // Owning this name is what makes the tool treat the app as running: the same zed-input change
    // now ends with `Quillfen shows the change now`.
    ASSERT_TRUE(center->requestName("dev.quillfen.Quillfen"));

    auto r = settings({"set", "colors.custom.red", "#ff0000"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    r = settings({"set", "terminals.zed-input", "on"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_THAT(r.stdoutData, EndsWith("\nQuillfen shows the change now\n"));
    r = settings({"set", "popup.width", "420"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    // A marker posted after both runs arrives after their reports.
    quillfen::settings::SettingsChannel(quillfen::platform::NotificationCenter::connectSession(),
                                        quillfen::platform::UserPaths::current())
        .postChanged({"end"});
    // The wait ends when the marker is the last entry or after 20 seconds. On a timeout the
    // comparison below fails and prints what was heard.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        {
            // The guard sits in its own block so that it is released before the sleep; held
            // through it, the callback could hardly add anything.
            std::lock_guard guard(lock);
            if (!heard.empty() && heard.back() == std::vector<std::string>{"end"}) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard guard(lock);
    // Comparing the whole list checks that each change was reported once, with its own key and in
    // the order of the runs.
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"colors.custom.red"}, {"terminals.zed-input"}, {"popup.width"}, {"end"}}));
}

namespace {

// The rows of a listing that name a setting under the prefix.
size_t rowsUnder(const std::string& listing, const std::string& prefix) {
    size_t rows = 0;
    // A row starts on a new line after two spaces, so a key mentioned inside a description is not
    // counted. The callers end the prefix with a dot, which keeps out names that merely begin the
    // same way.
    for (size_t at = listing.find("\n  " + prefix); at != std::string::npos; at = listing.find("\n  " + prefix, at + 1)) {
        ++rows;
    }
    return rows;
}

} // namespace

TEST_F(SettingsCommandTest, PopupAndPromptSettingsThroughTheTool) {
    auto popup = settings({"list", "popup"});
    ASSERT_EQ(popup.exitCode, 0) << popup.stderrData;
    EXPECT_THAT(popup.stdoutData, StartsWith("popup \u2014 The completion popup: its look, its size and what each row "
                                             "shows.\n  popup.theme  "));
    // An exact count: adding or removing a popup setting means changing this number too.
    EXPECT_EQ(rowsUnder(popup.stdoutData, "popup."), 38u) << popup.stdoutData;

    struct Change {
        std::vector<std::string> words;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string notRunning = "Quillfen is not running: it uses this when it opens\n";
    // The changes run in order on one store, and later rows depend on earlier ones: font-size goes
    // from 13 to 15, is then already 15, stays 15 after 500 is refused, and returns to 13 on
    // reset. For prompt.order, the named parts move to the front and the other ten keep their
    // order. Setting the text of text-1 also creates that part at the end of the tab title.
    const std::vector<Change> changes = {
        {{"set", "popup.font-size", "15"}, 0, "popup.font-size: 13 \u2192 15\n" + notRunning, ""},
        {{"set", "popup.font-size", "15"}, 0, "popup.font-size: already 15\n", ""},
        {{"set", "popup.font-size", "500"}, 1, "", "quillfen: popup.font-size: expected 10\u201324, got 500\n"},
        {{"get", "popup.font-size"}, 0, "15\n", ""},
        {{"reset", "popup.font-size"}, 0, "popup.font-size: 15 \u2192 13\n" + notRunning, ""},
        // A listed symbol the popup takes from the app's catalogue, and a name it cannot draw.
        {{"set", "popup.icon.command", "symbol:testtube.2"}, 0, "popup.icon.command: default \u2192 symbol:testtube.2\n" + notRunning, ""},
        {{"set", "popup.icon.command", "symbol:test.tube"},
         1,
         "",
         "quillfen: popup.icon.command: expected symbol: and a symbol the popup draws (quillfen settings set "
         "popup.icon.command --help lists them), got symbol:test.tube\n"},
        {{"get", "popup.icon.command"}, 0, "symbol:testtube.2\n", ""},
        {{"set", "prompt.theme", "nope"}, 1, "", "quillfen: prompt.theme: no theme named nope (see `quillfen theme list`)\n"},
        {{"set", "prompt.folder.color", "cyan"}, 0, "prompt.folder.color: already cyan\n", ""},
        {{"set", "prompt.order", "folder,time"},
         0,
         "prompt.order: user,host,folder,git-branch,git-state,git-status,language,venv,duration,time,status,jobs \u2192 "
         "folder,time,user,host,git-branch,git-state,git-status,language,venv,duration,status,jobs\n"
         "the prompt made in Settings is not in use: `quillfen settings set prompt.theme custom` uses it\n",
         ""},
        {{"set", "prompt.order", "folder,folder"}, 1, "", "quillfen: prompt.order: expected each part once (folder is there twice), got folder,folder\n"},
        {{"set", "terminals.tab-title.text-1.text", "on call"},
         0,
         "terminals.tab-title.text-1.text: text \u2192 on call\n" + notRunning +
             "added the text part text-1 at the end of the tab title (terminals.tab-title.order moves it)\n",
         ""},
    };
    for (const auto& c : changes) {
        auto r = settings(c.words);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.words[1];
        EXPECT_EQ(r.stdoutData, c.out) << c.words[1];
        // An empty prefix matches whatever was printed, so this line constrains the refusals.
        EXPECT_THAT(r.stderrData, StartsWith(c.err)) << c.words[1];
    }

    // The refusal points here: the setting's help lists the symbols.
    auto iconHelp = settings({"set", "popup.icon.command", "--help"});
    ASSERT_EQ(iconHelp.exitCode, 0) << iconHelp.stderrData;
    EXPECT_THAT(iconHelp.stdoutData, HasSubstr("Symbols: play.fill,"));
    // The leading space and the trailing comma make this match a whole entry of the list, not part
    // of a longer symbol name.
    EXPECT_THAT(iconHelp.stdoutData, HasSubstr(" testtube.2,"));

    auto part = settings({"list", "prompt.folder"});
    ASSERT_EQ(part.exitCode, 0) << part.stderrData;
    EXPECT_EQ(rowsUnder(part.stdoutData, "prompt.folder."), 11u) << part.stdoutData;
    EXPECT_THAT(part.stdoutData, HasSubstr("\n  prompt.folder.color        cyan  (default)  "));
}

// A popup change that leaves an imported picture to no icon deletes the picture, as the
// window does; the pictures still in use and other files stay.
TEST_F(SettingsCommandTest, APopupChangeDeletesThePicturesNoIconUsesAnyMore) {
    using quillfen::ui::IconKind;
    using quillfen::ui::KindIcon;
    // Opened on the app's domain and the folder in the temporary home, so the style saved here is
    // the one the tool loads.
    quillfen::platform::Defaults defaults(std::string(quillfen::platform::Defaults::appDomain),
                                          home.config() / "quillfen/defaults");
    quillfen::ui::PopupStyle style;
    // Two kinds use A.png and B.png, while C.png belongs to no icon from the start. Switching
    // command to a symbol frees A.png, so both A.png and C.png must go; notes.txt is not a picture
    // and stays.
    style.icons[IconKind::command] = KindIcon{.glyph = KindIcon::Image{"A.png"}};
    style.icons[IconKind::option] = KindIcon{.glyph = KindIcon::Image{"B.png"}};
    quillfen::ui::PopupSettings::save(style, defaults);
    const fs::path icons = home.data() / "quillfen/Icons";
    fs::create_directories(icons);
    for (const char* name : {"A.png", "B.png", "C.png", "notes.txt"}) {
        std::ofstream(icons / name) << "x";
    }
    auto r = settings({"set", "popup.icon.command", "symbol:testtube.2"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    // A directory is listed in no particular order, so the names are collected in a set before
    // comparing.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(icons)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"B.png", "notes.txt"}));
}

// A value that is not UTF-8 would make the whole store unreadable: it is refused, and the
// other values stay.
TEST_F(SettingsCommandTest, AValueThatIsNotUtf8IsRefusedAndTheStoreKeepsItsValues) {
    // These two values are stored first so that the loop can check, after each refusal, that they
    // are still readable.
    ASSERT_EQ(settings({"set", "popup.font-size", "16"}).exitCode, 0);
    ASSERT_EQ(settings({"set", "prompt.folder.color", "red"}).exitCode, 0);
    struct Case {
        std::string key;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"popup.off-for", "expected command names separated by commas (ls,cat), or none, got a"},
        {"terminals.tab-title.folder.icon", "expected text without control characters, got a"},
        {"prompt.symbol", "expected text without control characters, got a"},
        {"prompt.folder.prefix", "expected text without control characters, got a"},
    };
    for (const auto& c : cases) {
        // The literal is split because a hex escape takes as many hex digits as follow: written in
        // one piece, the b would become part of the escape. The byte 0xff cannot occur in UTF-8.
        auto r = settings({"set", c.key, "a\xff" "b"});
        EXPECT_EQ(r.exitCode, 1) << c.key;
        EXPECT_THAT(r.stderrData, StartsWith("quillfen: " + c.key + ": " + c.refusal)) << c.key;
        EXPECT_EQ(settings({"get", "popup.font-size"}).stdoutData, "16\n") << c.key;
        EXPECT_EQ(settings({"get", "prompt.folder.color"}).stdoutData, "red\n") << c.key;
    }
    // Numbers are decimal.
    auto hex = settings({"set", "popup.font-size", "0x10"});
    EXPECT_EQ(hex.exitCode, 1);
    EXPECT_EQ(hex.stderrData, "quillfen: popup.font-size: expected 10\u201324, got 0x10\n");
}

// Runs at once each keep the other's change: the read of a read-modify-write is under the
// store's lock too.
TEST_F(SettingsCommandTest, ChangesAtOnceKeepEachOther) {
    struct Pair {
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::vector<std::pair<std::string, std::string>> expected; // key, value after both
    };
    // prompt.transient needs a theme in use, whichever of the pair runs first.
    ASSERT_EQ(runTool({"theme", "set", "pure"}).exitCode, 0);
    // The values differ from the round before, so a lost change shows up as an old value:
    // font-size climbs from 11 to 20, inside its range of 10–24, while the rest alternate. Round 0
    // sets rows 7 and theme lean, round 1 sets rows 5 and theme pure.
    for (int round = 0; round < 10; ++round) {
        const bool odd = round % 2 == 1;
        const std::string size = std::to_string(11 + round);
        const std::string rows = std::to_string(odd ? 5 : 7);
        const std::string red = odd ? "#102030" : "#203040";
        const std::string blue = odd ? "#405060" : "#506070";
        // The two runs of a pair overlap, while the pairs follow one another. The third pair
        // crosses two commands, `settings set` and `theme set`, which both change the prompt.
        const std::vector<Pair> pairs = {
            {{"settings", "set", "popup.font-size", size},
             {"settings", "set", "popup.rows", rows},
             {{"popup.font-size", size}, {"popup.rows", rows}}},
            {{"settings", "set", "colors.custom.red", red},
             {"settings", "set", "colors.custom.blue", blue},
             {{"colors.custom.red", red}, {"colors.custom.blue", blue}}},
            {{"settings", "set", "prompt.transient", odd ? "on" : "off"},
             {"theme", "set", odd ? "pure" : "lean"},
             {{"prompt.transient", odd ? "on" : "off"}, {"prompt.theme", odd ? "pure" : "lean"}}},
        };
        for (const auto& pair : pairs) {
            // The async policy starts a thread right away. With the default policy the call might
            // be put off until get, and the two runs would then follow each other without
            // competing.
            auto first = std::async(std::launch::async, [&] { return runTool(pair.first); });
            auto second = std::async(std::launch::async, [&] { return runTool(pair.second); });
            auto a = first.get();
            auto b = second.get();
            ASSERT_EQ(a.exitCode, 0) << a.stderrData;
            ASSERT_EQ(b.exitCode, 0) << b.stderrData;
        }
        // One listing reads all six values: each tool run is a whole sanitized program,
        // and on a busy machine sixty more of them were most of this test's time.
        auto listing = settings({});
        ASSERT_EQ(listing.exitCode, 0) << listing.stderrData;
        for (const auto& pair : pairs) {
            for (const auto& [key, value] : pair.expected) {
                // The line break and indentation anchor the key at the start of its row, and the
                // space after the value keeps 11 from matching 110. A dot in the key matches any
                // character here, which does no harm with these names.
                EXPECT_THAT(listing.stdoutData, ::testing::ContainsRegex("\n  " + key + " +" + value + " "))
                    << "round " << round << ": " << key;
            }
        }
    }
}

namespace {

std::string storeBytes(const fs::path& path) {
    // Binary mode and the stream buffer iterator return the bytes as they are, white space
    // included. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// A store the tool cannot read is the user's to fix: the change is refused with the
// file named, and the file keeps every byte.
TEST_F(SettingsCommandTest, AStoreItCannotReadIsLeftAsItIsAndTheChangeRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases{
        {"trailing comma", R"({"shortName":"qq","k":"x",})"},
        {"a byte that is not UTF-8", "{\"shortName\":\"q\xfe\"}"},
        {"a lone surrogate", R"({"shortName":"\ud800"})"},
        {"a top-level array", R"([{"shortName":"qq"}])"},
        {"10,000 nested arrays", "{\"shortName\":\"qq\",\"k\":" + std::string(10000, '[') + std::string(10000, ']') + "}"},
        {"over 16 MiB", "{\"shortName\":\"" + std::string(16 * 1024 * 1024 + 1, 'q') + "\"}"},
    };
    const fs::path store = home.config() / "quillfen/defaults/dev.quillfen.Quillfen.json";
    fs::create_directories(store.parent_path());
    for (const auto& c : cases) {
        qtest::writeFile(store, c.text);
        auto r = settings({"set", "app.appearance", "dark"});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.stdoutData;
        // The check stops at the opening parenthesis because the reason after it depends on the
        // case.
        EXPECT_THAT(r.stderrData, StartsWith("quillfen: app.appearance: " + store.string() + " cannot be read (")) << c.name;
        EXPECT_EQ(r.stdoutData, "") << c.name;
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
        EXPECT_TRUE(storeBytes(store) == c.text) << c.name;
    }
}

// Reading a value kept in a store it cannot read gives the default, and says why on
// standard error; a value kept elsewhere is read without a word.
TEST_F(SettingsCommandTest, ReadingFromAStoreItCannotReadWarns) {
    const fs::path store = home.config() / "quillfen/defaults/dev.quillfen.Quillfen.json";
    // The text says dark, but the comma before the brace makes it invalid. A result of system
    // therefore shows that the default was used and nothing was salvaged from the file.
    qtest::writeFile(store, R"({"appAppearance":"dark",})");
    struct Case {
        const char* key;
        std::string value;
        bool warns;
    };
    // An empty value means the output is not compared. colors.scheme is the value kept elsewhere,
    // so its row expects silence on standard error.
    const std::vector<Case> cases{
        {"app.appearance", "system\n", true},
        {"popup.theme", "system\n", true},
        {"colors.scheme", "", false},
    };
    for (const auto& c : cases) {
        auto r = settings({"get", c.key});
        EXPECT_EQ(r.exitCode, 0) << c.key << ": " << r.stderrData;
        if (!c.value.empty()) {
            EXPECT_EQ(r.stdoutData, c.value) << c.key;
        }
        if (c.warns) {
            EXPECT_THAT(r.stderrData, StartsWith(std::string("quillfen: ") + c.key + ": " + store.string() +
                                                 " cannot be read (not valid JSON"))
                << c.key;
        } else {
            EXPECT_EQ(r.stderrData, "") << c.key;
        }
    }
    // Reading must not repair or rewrite the damaged file.
    EXPECT_EQ(storeBytes(store), R"({"appAppearance":"dark",})");
}

TEST_F(SettingsCommandTest, AStoreLinkedFromDotfilesIsWrittenThroughTheLink) {
    const fs::path dotfiles = home.home() / "dotfiles/quillfen.json";
    const fs::path store = home.config() / "quillfen/defaults/dev.quillfen.Quillfen.json";
    fs::create_directories(dotfiles.parent_path());
    fs::create_directories(store.parent_path());
    qtest::writeFile(dotfiles, R"({"shortName" : "qq"})");
    fs::create_symlink(dotfiles, store);
    auto r = settings({"set", "app.appearance", "dark"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrData;
    // Renaming a new file over the store's path would replace the link with a regular file and
    // leave the dotfiles copy outdated.
    EXPECT_TRUE(fs::is_symlink(store));
    // Compared as parsed JSON because spacing and key order may change when the file is rewritten;
    // what counts is that shortName survives beside the new key.
    EXPECT_EQ(nlohmann::json::parse(storeBytes(dotfiles)),
              (nlohmann::json{{"appAppearance", "dark"}, {"shortName", "qq"}}));
}

// A run stopped with Ctrl-Z keeps the store's lock: the next one says so after a while
// instead of waiting for good.
TEST_F(SettingsCommandTest, AHeldStoreLockEndsTheChangeWithAMessage) {
    const fs::path lock = home.config() / "quillfen/defaults/dev.quillfen.Quillfen.lock";
    fs::create_directories(lock.parent_path());
    // A flock lock belongs to the open file, so the tool's own open of the same path conflicts
    // with it. The descriptor stays open until the test ends, and O_CLOEXEC keeps the tool from
    // inheriting it.
    const quillfen::platform::UniqueFd held(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // This run takes about ten seconds, the time the tool waits before it gives up.
    auto r = settings({"set", "app.appearance", "dark"});
    EXPECT_EQ(r.exitCode, 1) << r.stdoutData;
    EXPECT_EQ(r.stderrData, "quillfen: app.appearance: another program has held " + lock.string() +
                                " for 10 s: gave up waiting for it\n");
    // Giving up must come before any write: no store file may appear beside the lock.
    EXPECT_FALSE(fs::exists(lock.parent_path() / "dev.quillfen.Quillfen.json"));
}

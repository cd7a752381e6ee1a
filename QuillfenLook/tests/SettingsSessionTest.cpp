/*
 * Checks what the settings commands print, save and announce, without a running app or open
 * shells. Tests drive a session either through command words or through a batch given to apply(),
 * on a temporary home and a small catalog. The hooks that would reach the app, shells and
 * terminals are replaced by recorders in the fixture, so a test compares printed lines, recorded
 * calls and files on disk. Most tests are sequences: what one command saves is the starting point
 * of the next. The last part tests spelling suggestions and the color entries directly, without a
 * session.
 */
#include "QuillfenLook/SettingsSession.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenLook/AppTerminalSettings.hpp"
#include "QuillfenLook/ColorSettings.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen;
using look::SettingChange;
using look::SettingsSession;
using ::testing::ElementsAre;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;

namespace {

// The 2 is the number the fixture's notifyShells hook returns, so this text and that hook have to
// change together.
constexpr const char* toSwitch = "open shells asked to switch: 2 (a tab opened before this version of Quillfen needs "
                                 "to be reopened)";
// Expected wherever shells are told about a change, since no test here installs the zsh
// integration into its temporary home.
constexpr const char* notInstalled = "the zsh integration is not installed yet: run `quillfen install`";
// Expected after a change the app would use while appRunning is false, which is the fixture's
// starting state.
constexpr const char* appOff = "Quillfen is not running: it uses this when it opens";

// Small stand-ins for the popup, prompt and tab-title entries: one numeric field each
// with a reset, and the text part's text.
template <class Value>
settings::Setting numberEntry(const std::string& key, settings::FieldKind kind, double Value::*member,
                              double byDefault) {
    // The member pointer is captured by value, so one template serves several numeric fields.
    // Values outside 1 to 100 are refused by the parser before the member is assigned. Reading
    // back goes through formatNumber, so "15.0" is stored as a number and compares as "15".
    settings::Field<Value> field{
        .get = [member](const Value& v) { return settings::formatNumber(v.*member); },
        .set = [member](Value& v, std::string_view text,
                        const settings::SettingsContext&) { v.*member = settings::parseNumber(text, 1, 100); },
        .reset = [member, byDefault](Value& v) { v.*member = byDefault; }};
    // The default shown in the catalog and the one written by reset both come from byDefault and
    // can't drift apart. The field is moved, so it can't be used after this call.
    return settings::fieldEntry(kind, key, "A number", std::nullopt, "1\u2013100", {}, settings::formatNumber(byDefault),
                                std::move(field));
}

// The app, terminal and color entries are the real ones, while the popup, tab-title and prompt
// entries are cut down to a few fields. That keeps expected outputs short and independent of how
// many settings the full catalog has.
settings::CatalogSources testSources() {
    settings::CatalogSources sources;
    look::AppTerminalSettings::addTo(sources);
    look::ColorSettings::addTo(sources, platform::UserPaths::current());
    sources.popup = [] {
        return std::vector{
            numberEntry<ui::PopupStyle>("popup.font-size", settings::FieldKind::popup, &ui::PopupStyle::fontSize, 13),
            numberEntry<ui::PopupStyle>("popup.corner-radius", settings::FieldKind::popup,
                                        &ui::PopupStyle::cornerRadius, 8)};
    };
    sources.tabTitle = [&sources](const std::vector<std::string>& textIDs) {
        settings::Field<shell::TabTitleDesign> field{
            .get = [](const shell::TabTitleDesign& d) { return d.separator; },
            .set = [](shell::TabTitleDesign& d, std::string_view text,
                      const settings::SettingsContext&) { d.separator = settings::checkShortText(text); },
            .reset = [](shell::TabTitleDesign& d) { d.separator = shell::TabTitleDesign::standard().separator; }};
        std::vector<settings::Setting> out;
        out.push_back(settings::fieldEntry(settings::FieldKind::tabTitle, "terminals.tab-title.separator",
                                           "Between parts", std::nullopt, "<text>", {},
                                           shell::TabTitleDesign::standard().separator, std::move(field)));
        // Each text part adds its own entry after the separator, so the keys in the catalog depend
        // on which parts the saved tab title has.
        for (const auto& id : textIDs) {
            for (auto& s : sources.tabTitlePart(id, "text")) {
                out.push_back(std::move(s));
            }
        }
        return out;
    };
    // The second argument is ignored because a part has just one field here, its text. The id is
    // captured by value since the getter and setter are called after this function has returned.
    sources.tabTitlePart = [](const std::string& id, std::string_view) {
        settings::Field<shell::TabTitleDesign> field{
            .get = [id](const shell::TabTitleDesign& d) {
                for (const auto& part : d.parts) {
                    if (part.id == id) {
                        return part.text;
                    }
                }
                // An id with no matching part reads as empty text instead of failing.
                return std::string();
            },
            .set = [id](shell::TabTitleDesign& d, std::string_view text, const settings::SettingsContext&) {
                // The text is checked before the loop, so a refused value throws while the design
                // is still unchanged. The limit of 10 is what makes "far too long a text", with
                // its 19 characters, a refused value in the text part test.
                const auto checked = settings::checkText(text, 10, settings::EmptyText::refused);
                for (auto& part : d.parts) {
                    if (part.id == id) {
                        part.text = checked;
                    }
                }
            },
            .reset = {}};
        // The entry has neither a default text nor a reset function. A text part goes back to
        // nothing by being removed as a whole, with a reset of its key without ".text".
        std::vector<settings::Setting> out;
        out.push_back(settings::fieldEntry(settings::FieldKind::tabTitle, "terminals.tab-title." + id + ".text",
                                           "Its text", std::nullopt, "<text>", {}, std::nullopt, std::move(field)));
        return out;
    };
    sources.promptDesign = [] {
        settings::Field<prompt::PromptDesign> field{
            .get = [](const prompt::PromptDesign& d) { return std::to_string(d.folders); },
            .set = [](prompt::PromptDesign& d, std::string_view text,
                      const settings::SettingsContext&) { d.folders = int(settings::parseInteger(text, 1, 9)); },
            .reset = [](prompt::PromptDesign& d) { d.folders = 3; }};
        std::vector<settings::Setting> out;
        // The "3" shown as the default and the 3 assigned by reset are written separately and have
        // to match, or a reset would print a value other than the announced default.
        out.push_back(settings::fieldEntry(settings::FieldKind::design, "prompt.folders", "Folders shown", std::nullopt,
                                           "1\u20139", {}, "3", std::move(field)));
        return out;
    };
    return sources;
}

// Counts the files renamed into a folder: every atomic write ends with one.
class WriteCounter {
public:
    // Non-blocking mode lets names() stop when the queue is empty instead of waiting for the next
    // write.
    explicit WriteCounter(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // A watch can be added only to a folder that exists, and on a fresh home nothing has
        // created it yet. The watch covers files directly in the folder, not those in its
        // subfolders.
        fs::create_directories(folder);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter() { ::close(fd_); }
    // Names written since the last call, in order.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // The kernel fills the buffer with inotify_event structures, so it needs their alignment
        // for the cast below.
        alignas(inotify_event) char buffer[8192];
        while (true) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // With nothing left to read the call returns -1, which ends the loop with the names
            // gathered so far. Any other read error ends it the same way.
            if (n <= 0) {
                return out;
            }
            // One read can return several events of different lengths, so the loop walks by offset
            // rather than by array index.
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                // The watch also delivers close-after-write events, but these are skipped. Writing
                // a temporary file and renaming it therefore counts once, under its final name.
                if ((event->mask & IN_MOVED_TO) && event->len > 0) {
                    out.emplace_back(event->name);
                }
                // The name's length field includes its padding, so header plus len lands exactly
                // on the next event.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    long count(const std::string& name) {
        // This empties the queue, including the names that don't match. A later call sees just the
        // writes made since, whichever name it asks for.
        auto all = names();
        return std::count(all.begin(), all.end(), name);
    }

private:
    int fd_;
};

// Each test gets a new fixture, and so a new home and empty recorders. Within one test, saved
// files carry over from command to command.
class SettingsSessionTest : public ::testing::Test {
protected:
    fs::path cfg() const { return home.config() / "quillfen"; }

    // Builds a new context on the same folder at each call, so a test can read back from disk what
    // a session saved. The desktop is fixed to dark, which decides whether the main or the light
    // scheme is the one reported as in use.
    settings::SettingsContext context() const {
        return settings::SettingsContext{
            platform::Defaults(std::string(settings::DefaultsKey::appID), cfg() / "defaults"), home.paths(),
            std::nullopt, settings::Appearance::dark};
    }

    // The hooks capture the fixture itself, so changing appRunning in the middle of a test also
    // affects a session that already exists.
    look::SettingsHooks hooks() {
        return look::SettingsHooks{
            .appRunning = [this] { return appRunning; },
            .ask = [this](settings::AppRequest request) -> std::string {
                // Throwing comes before recording, so asked holds just the requests that got an
                // answer. This error is also what makes a listing show "?" for a value and a note
                // at its end.
                if (!appRunning) {
                    throw settings::SettingsChannelError::appNotRunning(home.paths());
                }
                asked.push_back(request);
                return "on";
            },
            .postChanged = [this](const std::vector<std::string>& keys) { posted.push_back(keys); },
            .notifyShells = [this] {
                // The fixed count ends up in the "open shells asked to switch" line.
                ++shellsTold;
                return std::int64_t(2);
            },
            .reloadNative = [this](settings::NativeTerminal t) { reloaded.push_back(t); },
            .removeUnusedIcons = [this](const std::set<std::string>& keep) { iconPrunes.push_back(keep); },
            .out = [this](const std::string& line) { out.push_back(line); },
            .err = [](const std::string&) {},
        };
    }

    // Each call makes a separate session, as separate commands would, so nothing but the saved
    // files links one run to the next.
    SettingsSession session() { return SettingsSession([] { return std::string("usage: quillfen settings ..."); }, context(), hooks(), sources); }

    // Runs the verb; the failure's text, or "" when it succeeded.
    std::string run(std::vector<std::string> words) {
        // The printed lines are cleared for each run, but posted, asked, reloaded and iconPrunes
        // keep growing. Tests that compare those clear them first when earlier steps may have
        // added to them.
        out.clear();
        auto s = session();
        try {
            s.run(words);
        } catch (const std::exception& error) {
            // The failure comes back as text, so one comparison covers both success, "", and the
            // exact message. Lines printed before the failure stay in out.
            return look::errorMessage(error);
        }
        return "";
    }

    // A failing get marks the test as failed but lets it go on, with "" as the value if nothing
    // was printed.
    std::string get(const std::string& key) {
        EXPECT_EQ(run({"get", key}), "");
        return out.empty() ? "" : out.back();
    }

    // Has to stay above sources: members are built in order of declaration, and testSources() asks
    // for the current user paths, which should already be those of the temporary home.
    qtest::TempHome home;
    settings::CatalogSources sources = testSources();
    bool appRunning = false;
    std::vector<std::string> out;
    // One inner list for each announcement, so a test can tell one announcement with three keys
    // from three announcements.
    std::vector<std::vector<std::string>> posted;
    std::vector<settings::AppRequest> asked;
    int shellsTold = 0;
    std::vector<settings::NativeTerminal> reloaded;
    std::vector<std::set<std::string>> iconPrunes;
};

// Reads the scheme through the store so that expected texts follow its contents. Any field other
// than "name" gives the background color.
std::string oneDark(const std::string& field) {
    const auto scheme = colors::ColorStore(platform::UserPaths::current()).load("one-dark");
    if (field == "name") {
        return scheme.name;
    }
    return scheme.background.hex();
}

} // namespace

// The cases form one sequence and can't be reordered. For example, "already 15" needs the 15 saved
// by the case before it, and the line about the copy appears at the first edit of the custom
// scheme but not at the second.
TEST_F(SettingsSessionTest, ChangeLinesAndClosingLines) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> lines;
    };
    const std::string copy = "the custom scheme starts as a copy of " + oneDark("name");
    // Expected as long as colors.scheme isn't custom. Once a case switches to it, the same kind of
    // edit ends with the lines about the colors and the shells instead.
    const std::string customOff =
        "the custom colors are not in use: `quillfen settings set colors.scheme custom` uses them";
    // The old values trace the state: the custom cursor starts as #528bff because no scheme is in
    // use and the copy is made from One Dark. Repeating a value prints "already" and leaves out
    // the closing line about the app, though the input method line still appears, since it tells
    // what the value does.
    const std::vector<Case> cases = {
        {{"set", "popup.font-size", "15"}, {"popup.font-size: 13 \u2192 15", appOff}},
        {{"set", "popup.font-size", "15.0"}, {"popup.font-size: already 15"}},
        {{"set", "terminals.zed-input", "on"},
         {"terminals.zed-input: off \u2192 on", "Quillfen turns its input method on (when it opens, if it is not running)",
          appOff}},
        {{"set", "terminals.zed-input", "ON"},
         {"terminals.zed-input: already on",
          "Quillfen turns its input method on (when it opens, if it is not running)"}},
        {{"set", "terminals.tab-title.separator", "::"},
         // The tab title is off, so its compiled file stays the same and no shell is told.
         {"terminals.tab-title.separator: " + shell::TabTitleDesign::standard().separator + " \u2192 ::", appOff}},
        {{"set", "colors.custom.background", "#112233"},
         {copy, "colors.custom.background: " + oneDark("background") + " \u2192 #112233", customOff}},
        {{"set", "colors.custom.cursor", "NONE"}, {"colors.custom.cursor: #528bff \u2192 none", customOff}},
        {{"set", "colors.scheme", "custom"}, {"colors.scheme: off \u2192 custom", "colors: Custom", notInstalled, toSwitch}},
        {{"set", "colors.custom.syntax.comment", "Bright-Black"},
         {"colors.custom.syntax.comment: default \u2192 bright-black", "colors: Custom", notInstalled, toSwitch}},
        {{"set", "colors.custom.syntax.comment", "bright-black"}, {"colors.custom.syntax.comment: already bright-black"}},
        {{"set", "prompt.folders", "5"},
         {"prompt.folders: 3 \u2192 5",
          "the prompt made in Settings is not in use: `quillfen settings set prompt.theme custom` uses it"}},
        {{"reset", "prompt.folders"}, {"prompt.folders: 5 \u2192 3",
                                       "the prompt made in Settings is not in use: `quillfen settings set prompt.theme "
                                       "custom` uses it"}},
        {{"reset", "prompt.folders"}, {"prompt.folders: already 3"}},
        {{"reset", "colors.custom.background"},
         {"colors.custom.background has no default: set a value, or start the scheme made in Settings again from "
          "another with `quillfen settings set colors.custom <scheme>`"}},
        {{"set", "colors.scheme", "off"},
         {"colors.scheme: custom \u2192 off", "every terminal shows its own colors again", notInstalled, toSwitch}},
    };
    for (const auto& c : cases) {
        const std::string failure = run(c.words);
        // A refusal is appended as if it were the last printed line, so cases that succeed and
        // cases that fail share one list of expected lines.
        std::vector<std::string> got = out;
        if (!failure.empty()) {
            got.push_back(failure);
        }
        EXPECT_EQ(got, c.lines) << c.words[0] << " " << c.words[1];
    }
}

// No case here succeeds, so the files named must not exist at all afterwards. That also shows that
// refusing a color doesn't leave the starting copy of the custom scheme behind.
TEST_F(SettingsSessionTest, RefusedValuesSaveNothing) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
        fs::path untouched;
    };
    const std::vector<Case> cases = {
        {{"set", "colors.custom.background", "blue"},
         "colors.custom.background: expected a color like #1a2b3c, got blue", cfg() / "colors/custom.json"},
        {{"set", "colors.custom.syntax.command", "purple"},
         "colors.custom.syntax.command: expected an ANSI color name (black\u2026white, bright-<name>), #rrggbb or "
         "default, got purple",
         cfg() / "colors/custom.json"},
        {{"set", "popup.font-size", "big"}, "popup.font-size: expected 1\u2013100, got big",
         cfg() / "defaults/dev.quillfen.Quillfen.json"},
        {{"set", "colors.lists", "on"}, "colors.lists: no colors in use: set colors.scheme first", cfg() / "colors.json"},
        {{"set", "colors.scheme", "no-such-scheme"}, "", cfg() / "colors.json"},
        {{"set", "app.accessibility", "granted"}, "", {}},
    };
    for (const auto& c : cases) {
        const std::string failure = run(c.words);
        EXPECT_FALSE(failure.empty()) << c.words[1];
        // An empty message means the exact wording isn't compared, just that the command fails and
        // prints nothing.
        if (!c.message.empty()) {
            EXPECT_EQ(failure, c.message);
        }
        EXPECT_TRUE(out.empty()) << c.words[1] << ": " << (out.empty() ? "" : out[0]);
        // The read-only setting has no file to look for, so its path is empty and this check is
        // skipped.
        if (!c.untouched.empty()) {
            EXPECT_FALSE(fs::exists(c.untouched)) << c.untouched;
        }
    }
    EXPECT_THAT(run({"set", "app.accessibility", "granted"}), ::testing::StartsWith("app.accessibility is read-only. "));
}

// The counters have to exist before the changes are applied, since a watch reports nothing that
// happened earlier.
TEST_F(SettingsSessionTest, EachStoreIsWrittenOncePerBatch) {
    WriteCounter defaults(cfg() / "defaults");
    WriteCounter colorFiles(cfg() / "colors");
    WriteCounter tabTitle(cfg() / "shell");
    auto s = session();
    auto find = [&](const std::string& key) { return s.setting(key); };
    // The stores are deliberately mixed: popup, color, popup, color, tab title, color. Saving each
    // change as it comes would write the defaults and custom scheme files several times.
    const std::vector<SettingChange> batch = {
        {find("popup.font-size"), "20"},          {find("colors.custom.red"), "#ff0000"},
        {find("popup.corner-radius"), "12"},              {find("colors.custom.green"), "#00ff00"},
        {find("terminals.tab-title.separator"), "|"}, {find("colors.custom.syntax.glob"), "cyan"},
    };
    // Two popup lines, one tab-title line, then the copy line, three changes and the not-in-use line.
    EXPECT_EQ(s.apply(batch), 8);
    EXPECT_EQ(defaults.count("dev.quillfen.Quillfen.json"), 1);
    // Creating the copy and putting three colors into it ends in a single rename.
    EXPECT_EQ(colorFiles.count("custom.json"), 1);
    EXPECT_EQ(tabTitle.count("tab-title.json") + tabTitle.count("tab-title.zsh"), tabTitle.count("tab-title.json") * 2);
    EXPECT_EQ(ui::PopupSettings::load(context().defaults).cornerRadius, 12);
    // Output follows the stores' order, not the batch's.
    EXPECT_EQ(out[0], "popup.font-size: 13 \u2192 20");
    EXPECT_EQ(out[1], "popup.corner-radius: 8 \u2192 12");
    // rfind with position 0 can match only at the very start, so this tests a prefix. The old
    // separator is left out of the comparison.
    EXPECT_EQ(out[2].rfind("terminals.tab-title.separator: ", 0), 0u);
    // One announcement with every key in the order the stores saved them.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::vector<std::string>{"popup.font-size", "popup.corner-radius", "terminals.tab-title.separator",
                                                   "colors.custom.red", "colors.custom.green",
                                                   "colors.custom.syntax.glob"}));

    // Resetting every setting under a prefix still writes the store once.
    out.clear();
    posted.clear();
    EXPECT_EQ(run({"reset", "popup"}), "");
    // The earlier count emptied the queue, so this 1 is the write made by the reset alone, though
    // it changed two settings.
    EXPECT_EQ(defaults.count("dev.quillfen.Quillfen.json"), 1);
    EXPECT_EQ(out, (std::vector<std::string>{"popup.font-size: 20 \u2192 13", "popup.corner-radius: 12 \u2192 8", appOff}));
    // With both values already at their defaults, the answer is one line under the typed prefix
    // rather than one for each key, and the file isn't written again.
    EXPECT_EQ(run({"reset", "popup"}), "");
    EXPECT_EQ(out, (std::vector<std::string>{"popup: already at the defaults"}));
    EXPECT_EQ(defaults.count("dev.quillfen.Quillfen.json"), 0);
    EXPECT_TRUE(iconPrunes.empty()); // the icon overrides' images stayed the same
}

// The two settings live in different stores. The first store is saved before the second refuses
// its value, so the exception must not swallow the news about what is already on disk.
TEST_F(SettingsSessionTest, AFailureLaterInTheBatchKeepsAndAnnouncesTheEarlierChanges) {
    auto s = session();
    const std::vector<SettingChange> batch = {{s.setting("terminals.zed-input"), "on"},
                                              {s.setting("colors.custom.blue"), "nope"}};
    try {
        s.apply(batch);
        // Reached only if apply() returns normally, which would otherwise let the test pass
        // without any error being checked.
        ADD_FAILURE() << "the refused colour went through";
    } catch (const settings::SettingsError& error) {
        EXPECT_EQ(error.message(), "colors.custom.blue: expected a color like #1a2b3c, got nope");
    }
    EXPECT_EQ(out.front(), "terminals.zed-input: off \u2192 on");
    EXPECT_EQ(out.back(), appOff);
    EXPECT_EQ(posted, (std::vector<std::vector<std::string>>{{"terminals.zed-input"}}));
    EXPECT_FALSE(fs::exists(cfg() / "colors/custom.json"));
    // The pending keys and the app flag are emptied even when apply() throws, so the next batch on
    // this session won't announce the same change twice.
    EXPECT_TRUE(s.changedKeys.empty());
    EXPECT_FALSE(s.appChanged);
}

TEST_F(SettingsSessionTest, CustomColorsInUseAreAppliedAgainAndTheirTerminalsReloaded) {
    // The steps use ASSERT because each later one depends on the scheme, terminal and colors set
    // up here. Nord being in use is also why the copy below starts from Nord and not One Dark.
    ASSERT_EQ(run({"set", "colors.scheme", "nord"}), "");
    ASSERT_EQ(run({"set", "colors.native.kitty", "on"}), "");
    ASSERT_EQ(run({"set", "colors.custom.black", "#010203"}), "");
    EXPECT_EQ(out, (std::vector<std::string>{
                       "the custom scheme starts as a copy of Nord", "colors.custom.black: #3b4252 \u2192 #010203",
                       "the custom colors are not in use: `quillfen settings set colors.scheme custom` uses them"}));
    // The custom scheme as the light scheme only is applied again all the same.
    ASSERT_EQ(run({"set", "colors.light-scheme", "custom"}), "");
    // Earlier steps have recorded calls of their own, so both lists are emptied to leave what the
    // next change causes.
    reloaded.clear();
    posted.clear();
    ASSERT_EQ(run({"set", "colors.custom.red", "#aa0000"}), "");
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0].rfind("colors.custom.red: ", 0), 0u) << out[0];
    // The desktop is dark in the test context, so the line names Nord although the edited scheme
    // is used for light. The edit still counts as one in use.
    EXPECT_EQ(out[1], "colors: Nord (the desktop is dark now; the Quillfen app follows the switch)");
    EXPECT_EQ(out.back(), toSwitch);
    EXPECT_EQ(reloaded, std::vector{settings::NativeTerminal::kitty});
    EXPECT_EQ(posted, (std::vector<std::vector<std::string>>{{"colors.custom.red"}}));
    EXPECT_EQ(get("colors.custom.black"), "#010203");
    EXPECT_EQ(get("colors.custom"), "Custom");

    // colors.native.*: the list keeps its fixed order; the terminal turned off is reloaded too.
    ASSERT_EQ(run({"set", "colors.native.ghostty", "on"}), "");
    reloaded.clear();
    ASSERT_EQ(run({"set", "colors.native.kitty", "off"}), "");
    // Read from disk rather than from a session: turning kitty off must leave ghostty in the saved
    // list.
    EXPECT_EQ(colors::ColorStore(home.paths()).readSelection()->native,
              std::vector{settings::NativeTerminal::ghostty});
    // Kitty was turned on first, yet ghostty comes first here, so the order doesn't follow the
    // order of the commands.
    EXPECT_EQ(reloaded, (std::vector{settings::NativeTerminal::ghostty, settings::NativeTerminal::kitty}));
}

// Names and hex digits are saved in lower case whatever was typed, so reading a value and setting
// it again changes nothing. Cases with the same key overwrite each other in turn: the cursor goes
// from none to #abcdef.
TEST_F(SettingsSessionTest, CustomSchemeEntriesReadBackWhatTheyWrite) {
    struct Case {
        std::string key;
        std::string typed;
        std::string readBack;
    };
    const std::vector<Case> cases = {
        {"colors.custom.cursor", "None", "none"},
        {"colors.custom.cursor", "#ABCDEF", "#abcdef"},
        {"colors.custom.syntax.comment", "Bright-Black", "bright-black"},
        {"colors.custom.syntax.comment", "default", "default"},
        {"colors.custom.syntax.option", "#00ff00", "#00ff00"},
        {"colors.custom.bright-white", "#fefefe", "#fefefe"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run({"set", c.key, c.typed}), "") << c.key;
        EXPECT_EQ(get(c.key), c.readBack) << c.key << " " << c.typed;
    }
    // A syntax reset takes the role's entry out: the highlighter's own colour, not the default.
    ASSERT_EQ(run({"set", "colors.custom.syntax.command", "red"}), "");
    ASSERT_EQ(run({"reset", "colors.custom.syntax.command"}), "");
    EXPECT_EQ(get("colors.custom.syntax.command"), "default");
    // Starting again from another scheme replaces every colour; the saved name stays Custom.
    ASSERT_EQ(run({"set", "colors.custom", "one-dark"}), "");
    // The line shows the name of the scheme copied from as the new value, while a later get still
    // answers Custom.
    EXPECT_EQ(out.front(), "colors.custom: Custom \u2192 " + oneDark("name"));
    EXPECT_EQ(get("colors.custom"), "Custom");
    // The cursor was #abcdef and the option color #00ff00 before the new start, so these two
    // checks show that earlier edits are gone.
    EXPECT_EQ(get("colors.custom.cursor"), "#528bff");
    EXPECT_EQ(get("colors.custom.syntax.option"), "default");
}

TEST_F(SettingsSessionTest, ListsGroupsWithTheAppAskedOrNoted) {
    auto s = session();
    // The group is found although it's typed in capitals.
    s.list(std::string("APP"));
    const std::string note =
        "? " + settings::SettingsChannelError::appNotRunning(home.paths()).description();
    // Stops the test here if the listing is shorter, since the checks below index up to out[8].
    // The header comes first and the note about the app last.
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], "app \u2014 Quillfen's own window: light or dark, its colors, and opening at login.");
    EXPECT_EQ(out[1], "  app.appearance     system   (default)  Whether Quillfen's window is light or dark, or follows "
                      "the desktop");
    EXPECT_EQ(out[6], "  app.open-at-login  ?                   Quillfen opens when you log in");
    EXPECT_EQ(out[8], "\n" + note);

    out.clear();
    appRunning = true;
    s.list(std::string("app.open-at-login"));
    // The key and its group header are listed alone. The 13 spaces are the nine of an empty
    // "(default)" column plus two on each side, so the descriptions stay aligned. With the app
    // answering there is no note.
    EXPECT_EQ(out, (std::vector<std::string>{
                       "app \u2014 Quillfen's own window: light or dark, its colors, and opening at login.",
                       "  app.open-at-login  on" + std::string(2 + 9 + 2, ' ') + "Quillfen opens when you log in"}));
    // Holds one request although the setting was listed twice, because the first one threw before
    // it was recorded.
    EXPECT_EQ(asked, std::vector{settings::AppRequest::openAtLogin});

    // Two groups: an empty line between them; a long value keeps its end.
    appRunning = false;
    out.clear();
    const std::string longPath = (home.home() / "schemes-with-a-long-name/mine.json").string();
    ASSERT_EQ(run({"set", "colors.light-scheme", "x"}), "colors.light-scheme: no colors in use: set colors.scheme first");
    // Written straight to the file because the command above refuses a light scheme while no
    // scheme is in use. The file sets both at once.
    qtest::writeFile(cfg() / "colors.json", R"({"scheme": "nord", "light": ")" + longPath + R"("})");
    s.list(std::string("colors.light-scheme"));
    ASSERT_EQ(out.size(), 2u);
    // "~/schemes-with-a-long-name/mine.json" is 36 characters: "…" and the last 27 of them.
    EXPECT_EQ(out[1], "  colors.light-scheme  \u2026-with-a-long-name/mine.json  " + std::string(9, ' ') + "  " +
                          "The scheme used while the desktop is light; colors.scheme is then used while it is dark");
    // get prints the value as stored.
    EXPECT_EQ(get("colors.light-scheme"), longPath);

    out.clear();
    // No words at all lists every group, so the header of the colors group is looked up instead of
    // expected at a fixed index.
    s.run(std::vector<std::string>{});
    const auto header = std::find(out.begin(), out.end(),
                                  "colors \u2014 The terminal's colors: the scheme in use, and the scheme made in Settings.");
    ASSERT_NE(header, out.end());
    // There is a line before this header because the popup group comes first, as the next check
    // confirms.
    EXPECT_EQ(*(header - 1), "");
    EXPECT_EQ(out.front().rfind("popup \u2014 ", 0), 0u);
}

TEST_F(SettingsSessionTest, UnknownKeysUsageAndSuggestions) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string all = "; `quillfen settings list` shows them all";
    // The first five have the wrong number of words or an unknown verb and get just the usage
    // text. For get, the key is repeated in lower case, while list repeats it as typed. The
    // suggestions for "gren" go by distance: green is 1 edit away, red 2 and cyan 3.
    const std::vector<Case> cases = {
        {{"get"}, "usage: quillfen settings ..."},
        {{"list", "a", "b"}, "usage: quillfen settings ..."},
        {{"set", "popup.width"}, "usage: quillfen settings ..."},
        {{"reset", "a", "b"}, "usage: quillfen settings ..."},
        {{"show"}, "usage: quillfen settings ..."},
        {{"get", "Popup.Corner-Radus"}, "unknown setting: popup.corner-radus (did you mean popup.corner-radius?)" + all},
        {{"list", "Colour"}, "unknown setting: Colour" + all},
        {{"set", "colors.custom.gren", "#000000"},
         "unknown setting: colors.custom.gren (did you mean colors.custom.green, colors.custom.red, colors.custom.cyan?)" +
             all},
        {{"reset", "zzzzzzzzzzzzzz"}, "unknown setting: zzzzzzzzzzzzzz" + all},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.words), c.message) << c.words[0];
        EXPECT_TRUE(out.empty());
    }
}

TEST(SettingsSuggestions, DistanceThresholdAndOrder) {
    EXPECT_EQ(look::editDistance("", "abc"), 3u);
    EXPECT_EQ(look::editDistance("kitten", "sitting"), 3u);
    // Distance counts characters, not bytes: é takes two bytes in UTF-8, and a comparison of bytes
    // would give 2.
    EXPECT_EQ(look::editDistance("caf\u00e9", "cafe"), 1u);
    const std::vector<std::string> keys = {"popup.theme", "popup.width", "popup.font-size", "app.theme",
                                           "colors.scheme", "popup.tab", "popup.tax"};
    struct Case {
        std::string typed;
        std::vector<std::string> expected;
    };
    // Parts of a key count too: "theme" is six edits from "popup.theme" as a whole, yet matches.
    // Otherwise the nearest come first, whatever their order in keys: from "popup.tbx", popup.tax
    // is 1 away and popup.tab 2, while popup.theme is 4 and left out. From "popup.thx" it is 3 and
    // just fits.
    const std::vector<Case> cases = {
        // Five characters allow a distance of 2.
        {"theme", {"popup.theme", "app.theme"}},
        {"popup", {"popup.theme", "popup.width", "popup.font-size"}},
        // Nine characters allow 3.
        {"popup.tbx", {"popup.tax", "popup.tab"}},
        {"popup.thx", {"popup.tax", "popup.tab", "popup.theme"}},
        {"qqqqqqqqqqq", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look::suggestions(c.typed, keys), c.expected) << c.typed;
    }
}

TEST_F(SettingsSessionTest, TextPartsAreMadeOnFirstSetAndRemovedByReset) {
    // The part doesn't exist yet. Setting its text both creates it and changes it, which is why
    // there is an old value to show and an extra closing line.
    ASSERT_EQ(run({"set", "terminals.tab-title.text-1.text", "hi"}), "");
    // A new part starts with the text "text".
    EXPECT_EQ(out.front(), "terminals.tab-title.text-1.text: text \u2192 hi");
    EXPECT_EQ(out.back(), "added the text part text-1 at the end of the tab title (terminals.tab-title.order moves it)");
    EXPECT_EQ(get("terminals.tab-title.text-1.text"), "hi");

    // A refused value takes the new part back out.
    EXPECT_EQ(run({"set", "terminals.tab-title.text-2.text", "far too long a text"}).rfind(
                  "terminals.tab-title.text-2.text: expected ", 0),
              0u);
    // Loaded from disk, to show that the refused part wasn't saved either.
    const auto parts = shell::TabTitleStore(home.paths()).load().parts;
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [](const auto& p) { return p.id == "text-2"; }), 0);
    // A key whose last part no text part has names no part.
    EXPECT_EQ(run({"set", "terminals.tab-title.text-3.colour", "x"}).rfind("unknown setting: ", 0), 0u);

    posted.clear();
    ASSERT_EQ(run({"reset", "terminals.tab-title.text-1"}), "");
    EXPECT_EQ(out.front(), "removed the text part text-1");
    // The announcement names the part itself, without ".text", because the whole part went away.
    EXPECT_EQ(posted, (std::vector<std::vector<std::string>>{{"terminals.tab-title.text-1"}}));
    // Unlike a reset of ordinary settings, a second one isn't "already at the defaults": with the
    // part gone, its key no longer exists.
    EXPECT_EQ(run({"reset", "terminals.tab-title.text-1"}).rfind("unknown setting: terminals.tab-title.text-1", 0), 0u);
    auto s = session();
    try {
        // Calls the removal directly with a part that was never saved, so it must throw the same
        // kind of error as an unknown key.
        s.removeTextPart("text-2", settings::TextPartOwner::tabTitle, false);
        ADD_FAILURE();
    } catch (const settings::SettingsError& error) {
        EXPECT_EQ(error.message().rfind("unknown setting: terminals.tab-title.text-2", 0), 0u);
    }
}

// Two hooks are replaced to write into one shared list, since the fixture's separate recorders
// couldn't show the order between them. The others still belong to the fixture.
TEST_F(SettingsSessionTest, AnnounceTellsInItsFixedOrder) {
    auto h = hooks();
    std::vector<std::string> calls;
    h.postChanged = [&](const std::vector<std::string>& keys) { calls.push_back("post " + keys.front()); };
    h.reloadNative = [&](settings::NativeTerminal t) {
        calls.push_back("reload " + std::string(t == settings::NativeTerminal::ghostty ? "ghostty" : "kitty"));
    };
    const auto zsh = shell::ShellInstaller::zsh(home.paths());
    // Kitty is passed first but ghostty is reloaded first. With no keys nothing is posted, and
    // with false for the shells nothing is printed.
    h.announce({}, {settings::NativeTerminal::kitty, settings::NativeTerminal::ghostty}, false, zsh);
    EXPECT_EQ(calls, (std::vector<std::string>{"reload ghostty", "reload kitty"}));
    EXPECT_TRUE(out.empty());
    calls.clear();
    h.notifyShells = [] { return std::int64_t(0); };
    // Asking the shells prints its count even when it is 0, after the line about the missing
    // integration.
    h.announce({"a.b"}, {}, true, zsh);
    EXPECT_EQ(calls, (std::vector<std::string>{"post a.b"}));
    EXPECT_EQ(out, (std::vector<std::string>{
                       notInstalled, "open shells asked to switch: 0 (a tab opened before this version of Quillfen "
                                     "needs to be reopened)"}));
}

// The order is part of the check. These entries are read for their descriptions alone, so there is
// no session or temporary home.
TEST(ColorEntries, KeysAndTexts) {
    std::vector<std::string> keys;
    for (const auto& s : look::ColorSettings::colorSettings(platform::UserPaths::current())) {
        keys.push_back(s.info.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"colors.scheme", "colors.light-scheme", "colors.lists", "colors.syntax",
                                              "colors.native.ghostty", "colors.native.kitty", "colors.native.wezterm",
                                              "colors.native.alacritty"}));
    const auto custom = look::ColorSettings::customColorSettings(platform::UserPaths::current());
    // Has to stop the test when the size is wrong, because fixed positions are read from the list
    // below.
    ASSERT_EQ(custom.size(), 33u);
    const std::string common =
        "Edits the scheme made in Settings (before there is one: a copy of the scheme in use, else of One Dark).";
    auto info = [&](const std::string& key) {
        for (const auto& s : custom) {
            if (s.info.key == key) {
                return s.info;
            }
        }
        // A missing key is reported by name, and the empty result lets the remaining checks run.
        ADD_FAILURE() << key;
        return settings::SettingInfo{};
    };
    // The 16 terminal colors follow in ANSI order from index 7, so color n is at 7 + n: black, 0,
    // at 7 and bright white, 15, at 22.
    EXPECT_EQ(custom[7].info.key, "colors.custom.black");
    EXPECT_EQ(custom[22].info.key, "colors.custom.bright-white");
    EXPECT_EQ(info("colors.custom.bright-red").summary,
              "The terminal's bright red (ANSI color 9), which programs print with");
    EXPECT_EQ(info("colors.custom.bright-red").details, common);
    EXPECT_EQ(info("colors.custom.syntax.option").details,
              "Used with colors.syntax on. An ANSI name follows the scheme's colors; default: default (the "
              "highlighter's own). " + common);
    EXPECT_EQ(info("colors.custom.syntax.comment").details,
              "Used with colors.syntax on. An ANSI name follows the scheme's colors; default: bright-black. " + common);
    EXPECT_EQ(info("colors.custom.syntax.operator").summary,
              "The color of ; | && and redirections on the command line being typed");
    // The sixteen ANSI names and "default" make 17. A #rrggbb color is accepted too but can't be
    // listed as a fixed value.
    EXPECT_EQ(info("colors.custom.syntax.glob").values.size(), 17u);
    EXPECT_EQ(info("colors.custom.cursor").valueSyntax, "#rrggbb|none");
    // Having no default here goes with the refusal to reset this key, seen in the first test.
    EXPECT_FALSE(info("colors.custom.background").defaultValue);
}

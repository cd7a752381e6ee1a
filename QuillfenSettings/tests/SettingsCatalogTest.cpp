/*
 * Checks how the settings catalog is put together from builder functions, along with its helpers
 * for keys, display values, storage kinds and selections. fakeSources supplies builders whose
 * entries are named after the group, part and kind they were asked for, so a plain list of keys
 * tells which builder ran, in what order and with which arguments. The tests that assemble a
 * catalog therefore look at keys and counts and leave the rest of each entry alone.
 */
#include "QuillfenSettings/SettingsCatalog.hpp"

#include <gtest/gtest.h>

using namespace quillfen::settings;

namespace {

// Two entries differ only by key and the summary made from it; the remaining fields are fixed
// filler that satisfies the constructor.
Setting entry(const std::string& key) {
    return Setting{SettingInfo{key, "summary of " + key, std::nullopt, "on|off", {}, "on", false},
                   SettingStorage::action(Action{})};
}

// Order and repeats are kept, so comparing the result with a list catches an entry that moved or
// came twice.
std::vector<std::string> keysOf(const std::vector<Setting>& settings) {
    std::vector<std::string> keys;
    for (const auto& s : settings) {
        keys.push_back(s.info.key);
    }
    return keys;
}

// Every group's builder gives one entry named after it, so the order shows.
CatalogSources fakeSources() {
    CatalogSources s;
    s.popup = [] { return std::vector{entry("popup.size")}; };
    s.app = [] { return std::vector{entry("app.appearance")}; };
    s.terminals = [] { return std::vector{entry("terminals.integration")}; };
    // The folder entry comes first and one entry follows per text id: {"text-1"} gives
    // terminals.tab-title.folder, then terminals.tab-title.text-1.text.
    s.tabTitle = [](const std::vector<std::string>& texts) {
        std::vector<Setting> out{entry("terminals.tab-title.folder")};
        for (const auto& id : texts) {
            out.push_back(entry("terminals.tab-title." + id + ".text"));
        }
        return out;
    };
    s.promptTheme = [] { return std::vector{entry("prompt.theme")}; };
    s.promptDesign = [] { return std::vector{entry("prompt.look")}; };
    // The id goes in kebab-cased and the kind as it came, so both arguments can be read off the
    // key: gitBranch with kind gitBranch gives prompt.git-branch.gitBranch.
    s.promptPart = [](const std::string& id, std::string_view kind) {
        return std::vector{entry("prompt." + kebabCased(id) + "." + std::string(kind))};
    };
    // The id is used as given: text-<n> with kind text makes terminals.tab-title.text-<n>.text,
    // the pattern expected further down.
    s.tabTitlePart = [](const std::string& id, std::string_view kind) {
        return std::vector{entry("terminals.tab-title." + id + "." + std::string(kind))};
    };
    s.colors = [] { return std::vector{entry("colors.scheme")}; };
    s.customColors = [] { return std::vector{entry("colors.custom.background")}; };
    return s;
}

} // namespace

TEST(SettingsCatalog, JoinsTheGroupsInTheirFixedOrder) {
    // The first list holds the text parts of the prompt, the second those of the tab title. The
    // prompt's come after its fixed parts and in the order given, text-2 before text-1, so sorting
    // them would break the expected list.
    auto keys = keysOf(SettingsCatalog::all({"text-2", "text-1"}, {"text-1"}, fakeSources()));
    std::vector<std::string> expected = {
        "popup.size",
        "app.appearance",
        "terminals.integration",
        "terminals.tab-title.folder",
        "terminals.tab-title.text-1.text",
        "prompt.theme",
        "prompt.look",
        "prompt.user.user",
        "prompt.host.host",
        "prompt.folder.folder",
        "prompt.git-branch.gitBranch",
        "prompt.git-state.gitState",
        "prompt.git-status.gitStatus",
        "prompt.language.language",
        "prompt.venv.venv",
        "prompt.duration.duration",
        "prompt.time.time",
        "prompt.status.status",
        "prompt.jobs.jobs",
        "prompt.text-2.text",
        "prompt.text-1.text",
        "colors.scheme",
        "colors.custom.background",
    };
    EXPECT_EQ(keys, expected);
    // A second call with fresh sources has to give the same list, so nothing may be carried over
    // from the first.
    EXPECT_EQ(keysOf(SettingsCatalog::all({"text-2", "text-1"}, {"text-1"}, fakeSources())), expected);
}

TEST(SettingsCatalog, MissingBuildersContributeNothing) {
    // The builders not set here are empty std::function objects, and calling one would throw
    // std::bad_function_call, so the catalog has to pass over them. The text ids are given all the
    // same, to show that they add nothing without a builder.
    CatalogSources partial;
    partial.colors = [] { return std::vector{entry("colors.scheme")}; };
    EXPECT_EQ(keysOf(SettingsCatalog::all({"text-1"}, {"text-1"}, partial)), std::vector<std::string>{"colors.scheme"});
    EXPECT_TRUE(SettingsCatalog::textPartPatterns(partial).empty());
}

TEST(SettingsCatalog, InfosHoldNoTextPart) {
    auto infos = SettingsCatalog::infos(fakeSources());
    for (const auto& info : infos) {
        EXPECT_EQ(info.key.find("text-"), std::string::npos) << info.key;
    }
    // The count matches a catalog built with no text ids, so the infos drop the text parts and no
    // other entry.
    EXPECT_EQ(infos.size(), SettingsCatalog::all({}, {}, fakeSources()).size());
}

TEST(SettingsCatalog, TextPartPatternsUsePlaceholder) {
    auto patterns = SettingsCatalog::textPartPatterns(fakeSources());
    // One pattern for each owner of text parts, the prompt first, with <n> in the place where a
    // real id has its number.
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns[0].key, "prompt.text-<n>.text");
    EXPECT_EQ(patterns[1].key, "terminals.tab-title.text-<n>.text");
}

TEST(SettingsCatalog, Groups) {
    const auto& groups = SettingsCatalog::groups();
    ASSERT_EQ(groups.size(), 5u);
    std::vector<std::string> names;
    for (const auto& g : groups) {
        names.push_back(g.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"popup", "app", "terminals", "prompt", "colors"}));
    EXPECT_EQ(groups[3].second, "The prompt Quillfen draws: the theme in use, and the prompt made in Settings part by part.");
    // The group is the part of the key before its first dot, and a key without a dot is its own
    // group.
    EXPECT_EQ(entry("terminals.tab-title.folders").info.group(), "terminals");
    EXPECT_EQ(entry("popup").info.group(), "popup");
}

TEST(SettingsCatalog, TextPartKeys) {
    // The prefix decides the owner, and the id returned keeps its "text-" in front of the number.
    EXPECT_EQ(SettingsCatalog::textPart("prompt.text-3"), std::pair(TextPartOwner::prompt, std::string("text-3")));
    EXPECT_EQ(SettingsCatalog::textPart("terminals.tab-title.text-12"),
              std::pair(TextPartOwner::tabTitle, std::string("text-12")));
    // The number has to be plain digits from 1 up, with no leading zero, sign or trailing text,
    // and one too large for an integer is refused rather than wrapped. The prefix is matched with
    // its case, and a setting below a part, such as prompt.text-3.color, is not itself a part.
    for (const char* bad : {"prompt.text-0", "prompt.text-03", "prompt.text-+3", "prompt.text-", "prompt.text-3x",
                            "prompt.text3", "Prompt.text-3", "prompt.text-3.color", "terminals.text-1",
                            "prompt.text-99999999999999999999999"}) {
        EXPECT_EQ(SettingsCatalog::textPart(bad), std::nullopt) << bad;
    }
}

TEST(SettingsCatalog, LibraryValues) {
    // The last argument wins when it has text, an empty one gives way to the second, and with
    // neither the id serves as its own description.
    EXPECT_EQ(SettingsCatalog::themeValue("pure", std::string("Pure"), std::string("")),
              (SettingValueInfo{"pure", "Pure"}));
    EXPECT_EQ(SettingsCatalog::themeValue("pure", std::string("Pure"), std::string("Minimal")),
              (SettingValueInfo{"pure", "Minimal"}));
    EXPECT_EQ(SettingsCatalog::themeValue("broken", std::nullopt, std::nullopt), (SettingValueInfo{"broken", "broken"}));
    // The flag picks the suffix, dark for true and light for false; with no name and no flag the
    // bare id is shown.
    EXPECT_EQ(SettingsCatalog::schemeValue("dracula", std::string("Dracula"), true),
              (SettingValueInfo{"dracula", "Dracula (dark)"}));
    EXPECT_EQ(SettingsCatalog::schemeValue("paper", std::string("Paper"), false),
              (SettingValueInfo{"paper", "Paper (light)"}));
    EXPECT_EQ(SettingsCatalog::schemeValue("bad", std::nullopt, std::nullopt), (SettingValueInfo{"bad", "bad"}));
}

TEST(SettingsCatalog, StorageKinds) {
    struct Style {
        int size = 12;
    };
    // The field reads and writes one member of the style as text. parseInteger throws for a size
    // outside 10 to 24 before the assignment happens, so a refused text leaves the style as it
    // was.
    Field<Style> field{[](const Style& s) { return std::to_string(s.size); },
                       [](Style& s, std::string_view text, const SettingsContext&) {
                           s.size = static_cast<int>(parseInteger(text, 10, 24));
                       },
                       nullptr};
    auto storage = SettingStorage::field(FieldKind::popup, field);
    EXPECT_EQ(storage.fieldKind(), FieldKind::popup);
    // The style type is not part of the storage's own type, so the caller names it again: the
    // matching type gives the field, and any other, here int, gives null.
    ASSERT_NE(storage.field<Style>(), nullptr);
    EXPECT_EQ(storage.field<int>(), nullptr);
    Style style;
    EXPECT_EQ(storage.field<Style>()->get(style), "12");
    // An accessor for a kind the storage does not hold returns null, so callers have to check
    // before they use the pointer.
    EXPECT_EQ(storage.action(), nullptr);

    auto app = SettingStorage::app(AppStorage{AppRequest::accessibility, nullptr});
    EXPECT_EQ(app.fieldKind(), std::nullopt);
    ASSERT_NE(app.app(), nullptr);
    EXPECT_EQ(app.app()->get, AppRequest::accessibility);
    // The null given for the setter leaves it empty, which a caller can test before trying to
    // change the value.
    EXPECT_FALSE(app.app()->set);
}

TEST(SettingsCatalog, SelectionHelpers) {
    std::function<std::optional<std::string>()> none = [] { return std::optional<std::string>(); };
    std::function<std::optional<std::string>()> some = [] { return std::optional<std::string>("pure"); };
    std::function<std::string(const std::string&)> text = [](const std::string& s) { return s; };
    // Without a selection the fallback text is returned; with one, the text function is applied to
    // it.
    EXPECT_EQ(selectionValue(none, text, "off"), "off");
    EXPECT_EQ(selectionValue(some, text, "off"), "pure");
    std::function<int(const std::string&)> apply = [](const std::string& s) { return static_cast<int>(s.size()); };
    // apply returns the length of its argument, so 4 for "pure" shows both that it got the
    // selection and that its result is passed on.
    EXPECT_EQ(changeSelection(some, apply, SettingsCatalog::noThemeMessage), 4);
    try {
        changeSelection(none, apply, SettingsCatalog::noColorsMessage);
        // Reached only if nothing was thrown. Without it the test would pass even when a missing
        // selection went unnoticed.
        FAIL();
    } catch (const SettingsError& e) {
        EXPECT_STREQ(e.what(), "no colors in use: set colors.scheme first");
    }
}

TEST(AppRequest, RawValues) {
    EXPECT_EQ(appRequestFromRaw("openAtLogin"), AppRequest::openAtLogin);
    EXPECT_EQ(appRequestFromRaw("disableOpenAtLogin"), AppRequest::disableOpenAtLogin);
    // Raw values are matched with their case, unlike the choices a user types as setting values.
    EXPECT_EQ(appRequestFromRaw("OpenAtLogin"), std::nullopt);
    EXPECT_EQ(appRequestFromRaw(""), std::nullopt);
    EXPECT_EQ(rawValue(AppRequest::accessibility), "accessibility");
}

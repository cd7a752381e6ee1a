#include "QuillfenShellScripts/ConfigLibrary.hpp"

#include <gtest/gtest.h>

#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

struct Theme {
    std::string name;
    bool operator==(const Theme&) const = default;
};

struct ThemeSelection {
    std::string theme;
    bool instant = false;
};
void to_json(nlohmann::json& json, const ThemeSelection& s) { json = {{"theme", s.theme}, {"instant", s.instant}}; }
void from_json(const nlohmann::json& json, ThemeSelection& s) {
    json.at("theme").get_to(s.theme);
    json.at("instant").get_to(s.instant);
}

class ThemeError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

const fs::path fixtures = fs::path(QUILLFEN_FIXTURES) / "config-library";

using Library = ConfigLibrary<Theme, ThemeSelection>;

Library::Kind themeKind() {
    return Library::Kind{
        "theme", "quillfen theme list", "themes", "theme.json", ResourceBundle(fixtures / "Resources"), "Themes",
        [](const std::string& bytes) {
            auto json = nlohmann::json::parse(bytes);
            if (!json.contains("name")) {
                throw std::runtime_error("a theme needs a name");
            }
            return Theme{json["name"].get<std::string>()};
        },
        [](const std::string& message) { return std::make_exception_ptr(ThemeError(message)); }};
}

// A store adopting the library the way the theme and colour stores do.
struct ThemeStore : ConfigLibraryStore<ThemeStore, Theme, ThemeSelection> {
    Library lib;
    explicit ThemeStore(fs::path config) : lib(kind(), std::move(config)) {}
    static Library::Kind kind() { return themeKind(); }
    const Library& library() const { return lib; }
};

std::string messageOf(const Library& library, const std::string& reference) {
    try {
        library.load(reference);
    } catch (const ThemeError& error) {
        return error.what();
    }
    return "loaded";
}

TEST(ConfigLibrary, ListsBuiltInAndUserItemsWithShadowing) {
    Library library(themeKind(), fixtures / "config");
    auto entries = library.entries();
    std::vector<std::tuple<std::string, bool, std::string>> summary;
    for (const auto& entry : entries) {
        EXPECT_NE(entry.item.has_value(), entry.problem.has_value()) << entry.id;
        summary.emplace_back(entry.id, entry.builtIn, entry.item ? entry.item->name : "problem");
    }
    std::vector<std::tuple<std::string, bool, std::string>> expected{
        {"classic", true, "Classic"},   {"odd", true, "problem"},       {".hidden", false, "Hidden"},
        {"a.b", false, "Dotted"},       {"bad", false, "problem"},      {"mine", false, "Mine"},
        {"minimal", false, "My minimal"}, {"with space", false, "Spaced"},
    };
    EXPECT_EQ(summary, expected);
    EXPECT_EQ(entries[1].problem, "a theme needs a name");
    EXPECT_TRUE(entries[4].problem->find("parse error") != std::string::npos) << *entries[4].problem;

    auto builtIn = ThemeStore::builtInEntries();
    ASSERT_EQ(builtIn.size(), 3u);
    EXPECT_EQ(builtIn[2], (Library::Entry{"odd", true, std::nullopt, "a theme needs a name"}));
    EXPECT_EQ(builtIn[1].item, Theme{"Minimal"});
}

TEST(ConfigLibrary, MissingUserFolderListsOnlyBuiltIns) {
    Library library(themeKind(), fixtures / "nowhere");
    EXPECT_EQ(library.entries().size(), 3u);
}

TEST(ConfigLibrary, LoadsByNameOrPath) {
    Library library(themeKind(), fixtures / "config");
    EXPECT_EQ(library.load("minimal"), Theme{"My minimal"});
    EXPECT_EQ(library.load("classic"), Theme{"Classic"});
    EXPECT_EQ(library.load((fixtures / "config/themes/with space.json").string()), Theme{"Spaced"});
    EXPECT_THROW(library.load("bad"), nlohmann::json::parse_error);

    EXPECT_EQ(messageOf(library, "with space"), "not a theme name: with space");
    EXPECT_EQ(messageOf(library, ""), "not a theme name: ");
    std::string seventy = "a b" + std::string(67, 'c');
    EXPECT_EQ(messageOf(library, seventy), "not a theme name: " + seventy.substr(0, 60));
    EXPECT_EQ(messageOf(library, "nosuch"), "no theme named nosuch (see `quillfen theme list`)");
    EXPECT_EQ(messageOf(library, "\u0645\u0631\u062d\u0628\u0627-2_x.y"),
              "no theme named \u0645\u0631\u062d\u0628\u0627-2_x.y (see `quillfen theme list`)");
    EXPECT_EQ(messageOf(library, "/no/such.json"), "can't read /no/such.json");
}

TEST(ConfigLibrary, PathsAreTakenFromTheCurrentFolder) {
    testing::TempHome home;
    writeFile(home.root() / "cwd/mine.json", R"({"name": "From cwd"})");
    fs::path old = fs::current_path();
    fs::current_path(home.root() / "cwd");
    Library library(themeKind(), fixtures / "config");
    EXPECT_EQ(library.load("mine.json"), Theme{"From cwd"});
    writeFile(home.root() / "cwd/sub/mine", R"({"name": "No extension"})");
    EXPECT_EQ(library.load("sub/mine"), Theme{"No extension"}) << "a slash makes a path";
    EXPECT_EQ(library.load("./mine.json"), Theme{"From cwd"});
    EXPECT_EQ(library.load("mine"), Theme{"Mine"});
    EXPECT_EQ(Library::canonicalReference("./x/../mine.json"), (home.root() / "cwd/mine.json").string());
    EXPECT_EQ(Library::canonicalReference("mine"), "mine");
    fs::current_path(old);
}

TEST(ConfigLibrary, ReferenceRules) {
    EXPECT_TRUE(Library::isPath("./a"));
    EXPECT_TRUE(Library::isPath("a.json"));
    EXPECT_FALSE(Library::isPath("a.JSON"));
    EXPECT_FALSE(Library::isPath("a"));
    EXPECT_TRUE(configlibrary::isValidName("\u0416\u0436-\u0661_."));
    EXPECT_FALSE(configlibrary::isValidName("a!"));
    EXPECT_FALSE(configlibrary::isValidName(""));
}

TEST(ConfigLibrary, SelectionSaveAndRemove) {
    testing::TempHome home;
    fs::path config = home.config() / "quillfen";
    fs::path shell = config / "shell";
    fs::create_directories(shell);
    ThemeStore store(config);
    EXPECT_FALSE(store.readSelection());
    bool ran = false;
    EXPECT_FALSE(store.library().withSelection([&](const ThemeSelection&) { ran = true; }));
    EXPECT_FALSE(ran);

    const Date date{std::chrono::milliseconds(1'767'225'600'123)};
    store.library().saveSelection({}, ThemeSelection{"classic", false}, date);
    EXPECT_FALSE(fs::exists(shell / "generation"));
    EXPECT_EQ(readFile(config / "theme.json"), "{\n  \"instant\" : false,\n  \"theme\" : \"classic\"\n}");

    store.library().saveSelection({{shell / "prompt.zsh", "PROMPT=x\n"}, {shell / "prompt.plain.zsh", "p\n"}},
                                  ThemeSelection{"/a/b.json", true}, date);
    EXPECT_EQ(readFile(shell / "prompt.zsh"), "PROMPT=x\n");
    EXPECT_EQ(test::modeOf(shell / "prompt.zsh"), 0600u);
    std::string stamp = readFile(shell / "generation");
    EXPECT_TRUE(stamp.starts_with("1767225600123-")) << stamp;
    EXPECT_EQ(readFile(config / "theme.json"), "{\n  \"instant\" : true,\n  \"theme\" : \"/a/b.json\"\n}");
    EXPECT_TRUE(store.library().withSelection([&](const ThemeSelection& s) { ran = s.instant && s.theme == "/a/b.json"; }));
    EXPECT_TRUE(ran);

    store.library().removeSelection({shell / "prompt.zsh", shell / "prompt.plain.zsh"}, date + std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(shell / "prompt.zsh"));
    EXPECT_FALSE(fs::exists(config / "theme.json"));
    std::string second = readFile(shell / "generation");
    EXPECT_TRUE(second.starts_with("1767225601123-")) << second;
    // Nothing left to remove still stamps a generation.
    store.library().removeSelection({shell / "prompt.zsh"}, date + std::chrono::seconds(1));
    EXPECT_NE(readFile(shell / "generation"), second);

    writeFile(config / "theme.json", "{\"theme\": 3}");
    EXPECT_FALSE(store.readSelection());
}

TEST(ConfigLibrary, WritesUserItems) {
    testing::TempHome home;
    Library library(themeKind(), home.config() / "quillfen");
    fs::path url = library.writeUserItem(R"({"name": "Custom"})", "custom");
    EXPECT_EQ(url, home.config() / "quillfen/themes/custom.json");
    EXPECT_EQ(test::modeOf(url), 0600u);
    EXPECT_EQ(library.load("custom"), Theme{"Custom"});
}

} // namespace
} // namespace quillfen::shell

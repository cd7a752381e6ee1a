/*
 * Checks the decoding of the installer's JSON answers into records, and the small lookups around
 * them: tool names, Homebrew formula names and LTS labels. Answers are given as text, and the
 * tests fix which fields are required, which may be absent and what is ignored. Broken answers
 * must throw DecodingError and not return the part that could be read.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuillfenRuntimes/RuntimeRecords.hpp"

using namespace quillfen::runtimesclient;
using json = nlohmann::json;

namespace {

TEST(RuntimeToolNames, RawValuesAreExactAndOrdered) {
    std::string ids;
    // Walking the list checks two things at once: each raw value leads back to its own tool, and
    // the joined string fixes the order.
    for (RuntimeTool tool : allRuntimeTools) {
        ids += std::string(rawValue(tool)) + ",";
        EXPECT_EQ(runtimeToolFromRaw(rawValue(tool)), tool);
    }
    EXPECT_EQ(ids, "node,go,java,python,ruby,bun,deno,zig,erlang,elixir,gleam,dotnet,dart,julia,xcode,");
    EXPECT_EQ(displayName(RuntimeTool::node), "Node.js");
    EXPECT_EQ(displayName(RuntimeTool::dotnet), ".NET");
    EXPECT_EQ(displayName(allRuntimeTools.back()), "Xcode");
    // Each case names its own tool, not its neighbour in the table.
    EXPECT_EQ(rawValue(RuntimeTool::python), "python");
    EXPECT_EQ(rawValue(RuntimeTool::gleam), "gleam");
    EXPECT_EQ(rawValue(RuntimeTool::xcode), "xcode");
    // The lookup is exact: other capitals, a longer name, an empty text or a trailing space find
    // no tool.
    for (const char* raw : {"Node", "NODE", "nodejs", "", "xcode "}) {
        EXPECT_EQ(runtimeToolFromRaw(raw), std::nullopt) << raw;
    }
}

TEST(RuntimeToolNames, FromHomebrewFormula) {
    struct Case {
        const char* formula;
        std::optional<RuntimeTool> tool;
    };
    const Case cases[] = {{"node@22", RuntimeTool::node}, {"openjdk", RuntimeTool::java},
                          {"openjdk@21", RuntimeTool::java}, {"go", RuntimeTool::go},
                          {"@@python@3.12", RuntimeTool::python}, {"nodejs@22", std::nullopt},
                          {"wget", std::nullopt},          {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(runtimeToolFromFormula(c.formula), c.tool) << c.formula;
    }
}

TEST(RuntimeRecords, LtsLabelTable) {
    using Aliases = std::vector<std::string>;
    struct Case {
        Aliases aliases;
        std::optional<std::string> label;
    };
    // The first alias with a name after "lts-" wins, wherever a plain "lts" stands; the plain one
    // gives just "LTS". Each word gets one capital and the rest in lower case, so "lts-JOD" gives
    // "LTS Jod".
    const Case cases[] = {{{"22", "lts-jod", "lts"}, "LTS Jod"}, {{"lts-iron", "lts-jod"}, "LTS Iron"},
                          {{"lts-JOD"}, "LTS Jod"},              {{"lts", "latest"}, "LTS"},
                          {{"22", "latest"}, std::nullopt},       {{}, std::nullopt},
                          {{"lts-two words"}, "LTS Two Words"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ltsLabel(c.aliases), c.label);
        EXPECT_EQ((RemoteRelease{.version = "1", .aliases = c.aliases}.ltsLabel()), c.label);
    }
}

TEST(RuntimeRecords, ListAnswerSkipsUnknownToolsAndFailsWhole) {
    // A complete entry that the cases below copy and damage one field at a time. In nlohmann's
    // brace syntax a list of pairs that start with a string becomes an object, and {entry} becomes
    // an array of one.
    json entry = {{"version", "22.11.0"}, {"path", "/s/node/22.11.0"}, {"aliases", {"lts"}},
                  {"verified", {"sha256 x"}}, {"default", true}};
    // The unknown "nodejs" key is skipped without an error, but a known tool with an empty array
    // keeps its place, hence two results from three keys.
    auto map = decodeListAnswer(json{{"node", {entry}}, {"nodejs", {entry}}, {"go", json::array()}}.dump());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[RuntimeTool::node],
              (std::vector<InstalledRuntime>{{"22.11.0", "/s/node/22.11.0", true, {"lts"}, {"sha256 x"}}}));
    EXPECT_TRUE(map[RuntimeTool::go].empty());
    for (const char* key : {"default", "aliases", "version", "path", "verified"}) {
        json broken = entry;
        // Only one key is missing each time, so every one of the five is shown to be required by
        // itself.
        broken.erase(key);
        EXPECT_THROW(decodeListAnswer(json{{"node", {broken}}}.dump()), DecodingError) << key;
    }
    json wrongType = entry;
    wrongType["default"] = "yes";
    EXPECT_THROW(decodeListAnswer(json{{"go", {wrongType}}}.dump()), DecodingError);
    EXPECT_THROW(decodeListAnswer("not json"), DecodingError);
    EXPECT_THROW(decodeListAnswer("[]"), DecodingError);
}

TEST(RuntimeRecords, ReleasesAndPins) {
    // Only the version is required: prerelease defaults to false, aliases to empty and the date to
    // none, while the unknown "extra" is ignored. A field that is present must still have the
    // right type, as the "no" below shows.
    auto releases = decodeReleasesAnswer(R"([{"version":"1.0"},{"version":"2.0","prerelease":true,"aliases":["x"],"date":"2024-01-02","extra":1}])");
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0], (RemoteRelease{"1.0", false, {}, std::nullopt}));
    EXPECT_EQ(releases[1], (RemoteRelease{"2.0", true, {"x"}, "2024-01-02"}));
    EXPECT_THROW(decodeReleasesAnswer(R"([{"version":"1.0","prerelease":"no"}])"), DecodingError);
    auto pins = decodePinsAnswer(R"([{"tool":"node","request":"22","source":"global"},{"tool":"go","request":"1","source":"file","path":"/p/.tool-versions"}])");
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].path, std::nullopt);
    EXPECT_EQ(pins[1].path, "/p/.tool-versions");
    // Unlike "path", a pin's "source" may not be left out.
    EXPECT_THROW(decodePinsAnswer(R"([{"tool":"node","request":"22"}])"), DecodingError);
}

TEST(RuntimeRecords, SimulatorRuntimes) {
    auto empty = decodePlatformsAnswer("{}");
    EXPECT_TRUE(empty.installed.empty());
    EXPECT_TRUE(empty.downloadable.empty());
    // The five entries differ in what decides removal: the first has no id, the second is in state
    // "Deleting", the third has the same word in lower case, the fourth has no state and the last
    // is not deletable.
    auto answer = decodePlatformsAnswer(R"({"installed":[
        {"name":"iOS","version":"18.2","deletable":true},
        {"id":"A","name":"iOS","version":"18.2","build":"22C150","deletable":true,"state":"Deleting","sizeBytes":123,"forXcode":true},
        {"id":"B","name":"watchOS","version":"11","deletable":true,"state":"deleting"},
        {"id":"C","name":"tvOS","version":"18","deletable":true},
        {"id":"D","name":"visionOS","version":"2","deletable":false}],
        "downloadable":["iOS","tvOS"]})");
    ASSERT_EQ(answer.installed.size(), 5u);
    // The id joins name, version and build with spaces, and a missing build leaves the trailing
    // space in place.
    EXPECT_EQ(answer.installed[0].id(), "iOS 18.2 ");
    EXPECT_EQ(answer.installed[1].id(), "iOS 18.2 22C150");
    EXPECT_EQ(answer.installed[1].sizeBytes, 123);
    EXPECT_TRUE(answer.installed[1].forXcode);
    // Removal needs an id, the deletable flag and a state other than exactly "Deleting", which
    // leaves the third and fourth entries.
    const bool removable[] = {false, false, true, true, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(answer.installed[i].isRemovable(), removable[i]) << i;
    }
    EXPECT_EQ(answer.downloadable, (std::vector<std::string>{"iOS", "tvOS"}));
    // One installed entry without a name fails the whole answer.
    EXPECT_THROW(decodePlatformsAnswer(R"({"installed":[{"id":"A","version":"1"}]})"), DecodingError);
}

} // namespace

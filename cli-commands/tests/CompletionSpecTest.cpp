/*
 * Checks how CompletionSpec::merged joins the tool's command tree with the spec printed by the
 * helper program. The installer spec below stands in for that program's output, passed as text,
 * and the result is parsed back so that tests can compare JSON values instead of layout. One test
 * compares the raw text, since its layout is fixed too. The last one goes through outputs that
 * cannot be merged and the message each one gives.
 */
#include "cli-commands/CommandTree.hpp"
#include "cli-commands/CompletionSpec.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillfen::cli;
using nlohmann::json;

namespace {

// An installer spec with the shape quillfen-runtimes prints: its commands at the top, one
// of them shown by the tool as a node of its own (xcode) and one named like a tool
// subcommand (migrate).
json installerSpec() {
    // The order of the entries matters: tests reach install by index 0 and xcode by index 1. The
    // two entries without a usable name are there to be dropped by the merge.
    return json::parse(R"json({"name": "quillfen-runtimes",
        "options": [{"name": "--json", "description": "Machine output"}],
        "subcommands": [
          {"name": "install", "description": "Install a version", "args": [{"name": "tool"}]},
          {"name": "xcode", "description": "Xcode steps",
           "options": [{"name": ["--dry-run", "-n"], "description": "Only print"}],
           "subcommands": [{"name": "select", "description": "Select an Xcode"}]},
          {"name": "migrate", "description": "The installer's own migrate"},
          {"description": "no name"},
          {"name": 3},
          {"name": "list", "description": "List versions"}]})json");
}

json specOf(const CommandNode& root, const json& installer) {
    // Both sides cross as text, as with a real program run, and a result that is not valid JSON
    // makes the parse throw and the test fail.
    return json::parse(CompletionSpec::merged(root, installer.dump()));
}

// The result points into the given node, so the caller must keep that node alive, and null means
// no such child. This is why the list is read by index and not with value(), which would return a
// copy. An entry whose name is not a string would make value() throw, so this fits merged specs
// and not the raw installer one.
const json* child(const json& node, const std::string& name) {
    if (!node.contains("subcommands")) {
        return nullptr;
    }
    for (const auto& sub : node["subcommands"]) {
        if (sub.value("name", "") == name) {
            return &sub;
        }
    }
    return nullptr;
}

std::vector<std::string> childNames(const json& node) {
    std::vector<std::string> out;
    for (const auto& sub : node.value("subcommands", json::array())) {
        out.push_back(sub.value("name", ""));
    }
    return out;
}

// Gives back the text of the SpecError, or "no error" when the merge succeeds, so that an
// unexpected success shows up as a plain mismatch. Other exceptions pass through and fail the
// test.
std::string mergeError(const std::string& installerOutput) {
    try {
        CompletionSpec::merged(CommandTree::root(), installerOutput);
    } catch (const CompletionSpec::SpecError& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(CompletionSpec, UninstallAsWritten) {
    const json spec = specOf(CommandTree::root(), installerSpec());
    ASSERT_TRUE(child(spec, "uninstall"));
    // The whole node is compared, so an extra key fails as well. isOptional is written because it
    // is true; that only the two suggested shells are accepted leaves no trace in the spec.
    EXPECT_EQ(*child(spec, "uninstall"), json::parse(R"json({
      "args": [{"description": "The shell to remove it from (zsh when left out)", "isOptional": true, "name": "shell",
                "suggestions": [
                  {"description": "Autocomplete, prompt themes, terminal colors and runtime versions", "name": "zsh"},
                  {"description": "Prompt themes, terminal colors and runtime versions; no autocomplete", "name": "bash"}]}],
      "description": "Remove the shell integration (zsh when no shell is named), or every change with --all",
      "name": "uninstall",
      "options": [{"description": "Undo every change Quillfen made outside its own folders (before removing the app)",
                   "name": "--all"}]})json"));
}

TEST(CompletionSpec, GraftsTheInstallersCommands) {
    const json spec = specOf(CommandTree::root(), installerSpec());
    EXPECT_EQ(spec["name"], "quillfen");
    // Hidden commands and everything below them are left out.
    EXPECT_EQ(childNames(spec), (std::vector<std::string>{"install", "uninstall", "settings", "theme", "colors",
                                                          "icons", "runtime", "xcode", "help"}));
    // Under runtime: the installer's commands first, without xcode (a node of its own)
    // and with the tool's own migrate in place of the installer's; nameless ones dropped.
    const json& runtime = *child(spec, "runtime");
    // The installer lists install, xcode, migrate, two nameless entries and list. Taking out
    // xcode, its migrate and the nameless ones leaves install and list, and the tool's own migrate
    // follows them.
    EXPECT_EQ(childNames(runtime), (std::vector<std::string>{"install", "list", "migrate"}));
    // Grafted commands are taken over unchanged, including the args of install.
    EXPECT_EQ(child(runtime, "install")->dump(), installerSpec()["subcommands"][0].dump());
    EXPECT_NE(child(runtime, "migrate")->value("description", ""), "The installer's own migrate");
    // The installer's top-level options stay out of runtime; xcode takes its command's.
    EXPECT_FALSE(runtime.contains("options"));
    const json& xcode = *child(spec, "xcode");
    // The children come from inside the installer's xcode command and not from its top level.
    EXPECT_EQ(childNames(xcode), (std::vector<std::string>{"select"}));
    EXPECT_EQ(xcode["options"], installerSpec()["subcommands"][1]["options"]);
}

namespace {

CommandArgument argumentNamed(const std::string& name, const std::string& summary) {
    CommandArgument out;
    out.name = name;
    out.summary = summary;
    return out;
}

CommandNode nodeNamed(const std::string& name, const std::string& summary) {
    CommandNode out;
    out.name = name;
    out.summary = summary;
    return out;
}

} // namespace

TEST(CompletionSpec, OptionsArgumentsAndSuggestions) {
    CommandNode root = nodeNamed("quillfen", "Root");
    CommandArgument value = argumentNamed("level", "A level");
    value.suggestions = {{"auto"}, {"nerd", "Nerd icons"}};
    CommandArgument dir = argumentNamed("dir", "A folder");
    dir.template_ = Template::folders;
    CommandArgument rest = argumentNamed("rest", "More");
    rest.optional = true;
    rest.variadic = true;
    CommandNode sub = nodeNamed("set", "Set it");
    sub.arguments = {argumentNamed("key", "The key"), rest};
    sub.options = {CommandOption("--glyphs", "Glyphs", value), CommandOption(std::vector<std::string>{"-s", "--specs"}, "Specs", dir),
                   CommandOption("--all", "Every one")};
    root.subcommands = {sub};
    // An empty object is enough here because no node of this tree is handed to the installer. The
    // same kind of output is an error for the full tree, which has runtime and xcode to fill.
    const json spec = json::parse(CompletionSpec::merged(root, "{}"));
    // A command's arguments form an array, while the value of an option is a single object. An
    // option with one name has a string, one with several an array. Keys without content, such as
    // the description of "auto" or the flags of "key", are left out.
    EXPECT_EQ(spec["subcommands"][0], json::parse(R"json({
      "name": "set", "description": "Set it",
      "args": [{"name": "key", "description": "The key"},
               {"name": "rest", "description": "More", "isOptional": true, "isVariadic": true}],
      "options": [
        {"name": "--glyphs", "description": "Glyphs",
         "args": {"name": "level", "description": "A level",
                  "suggestions": [{"name": "auto"}, {"name": "nerd", "description": "Nerd icons"}]}},
        {"name": ["-s", "--specs"], "description": "Specs",
         "args": {"name": "dir", "description": "A folder", "template": "folders"}},
        {"name": "--all", "description": "Every one"}]})json"));
}

TEST(CompletionSpec, WrittenWithSortedKeysAndSlashesAsTheyAre) {
    CommandNode root = nodeNamed("quillfen", "a/b");
    // The space before each colon differs from what dump(2) of the JSON library writes, so that
    // call cannot simply replace the writer. Empty lists of arguments, options and subcommands
    // produce no key.
    EXPECT_EQ(CompletionSpec::merged(root, "{}"), "{\n  \"description\" : \"a/b\",\n  \"name\" : \"quillfen\"\n}");
}

TEST(CompletionSpec, InstallerOutputsThatCannotBeMerged) {
    const std::string prefix = "quillfen-runtimes completion-spec: ";
    json noXcode = installerSpec();
    // Index 1 is the xcode entry; the other commands stay, so the check of the root list passes
    // and the search for xcode fails.
    noXcode["subcommands"].erase(1);
    json objectsOnly = installerSpec();
    // A single entry that is not an object spoils the whole list, whereas an object without a name
    // is merely skipped.
    objectsOnly["subcommands"].push_back("text");
    // The rows follow the stages of the merge: the output must parse to an object, its root must
    // have a non-empty array of objects as subcommands, an xcode command must be among them, and
    // that one needs subcommands too. Cut-off JSON and a valid array give the same message, since
    // neither is an object.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "not a JSON object"},
        {"[]", "not a JSON object"},
        {"{\"name\": ", "not a JSON object"},
        {"{\"name\": \"quillfen-runtimes\"}", "no subcommands under its root"},
        {"{\"subcommands\": []}", "no subcommands under its root"},
        {"{\"subcommands\": {\"name\": \"install\"}}", "no subcommands under its root"},
        {objectsOnly.dump(), "no subcommands under its root"},
        {noXcode.dump(), "no xcode command"},
        {R"({"subcommands": [{"name": "install"}, {"name": "xcode"}]})", "no subcommands under xcode"},
    };
    for (const auto& [output, message] : cases) {
        EXPECT_EQ(mergeError(output), prefix + message) << output;
    }
}

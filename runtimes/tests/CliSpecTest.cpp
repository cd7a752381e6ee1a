/*
 * Pins the JSON that describes the command line for completion: its outer shape, the names kept
 * out of it, and the details of single arguments. The two helpers read that JSON, find looking
 * along one list and collectNames going through every level. Many checks go by position, so
 * reordering options or arguments in the spec breaks them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "runtimes/src/CliSpec.hpp"

using namespace quillfen::runtimes;
using nlohmann::json;

namespace {

// Returns a pointer into the list, which must outlive it, or null when no item matches. The tests
// dereference the result directly, so the name they ask for has to exist.
const json* find(const json& list, const std::string& name) {
    for (const auto& item : list) {
        if (item["name"] == name) {
            return &item;
        }
    }
    return nullptr;
}

// Gathers names at every depth. A name is one string or an array of spellings, so ["--global",
// "-g"] adds two entries. The loop below visits the name value again, but bare strings add
// nothing.
void collectNames(const json& node, std::vector<std::string>& names) {
    if (node.is_object()) {
        if (auto it = node.find("name"); it != node.end()) {
            if (it->is_string()) {
                names.push_back(*it);
            } else {
                for (const auto& n : *it) {
                    names.push_back(n);
                }
            }
        }
        for (const auto& [key, value] : node.items()) {
            collectNames(value, names);
        }
    } else if (node.is_array()) {
        for (const auto& item : node) {
            collectNames(item, names);
        }
    }
}

TEST(CompletionSpec, Shape) {
    json spec = spec::completionSpec();
    // Keys are dumped in alphabetical order, so name comes before subcommands whatever order they
    // were set in.
    EXPECT_EQ(spec.dump().substr(0, 30), R"({"name":"quillfen-runtimes","s)");
    EXPECT_EQ(spec.size(), 2u);
    std::vector<std::string> top;
    for (const auto& c : spec["subcommands"]) {
        top.push_back(c["name"]);
    }
    EXPECT_EQ(top, (std::vector<std::string>{"install", "uninstall", "list", "list-remote", "use", "current", "exec", "xcode"}));

    std::vector<std::string> names;
    collectNames(spec, names);
    // Several of these, such as jsonc and toml, still parse as commands; they are only kept out of
    // the suggestions, at any depth.
    for (const char* hidden : {"--help", "-h", "--version", "-V", "--json", "help", "set", "where", "relink", "paths",
                               "completion-spec", "font", "jsonc", "toml", "index"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), hidden), 0) << hidden;
    }
}

TEST(CompletionSpec, Arguments) {
    json spec = spec::completionSpec();
    const json& use = *find(spec["subcommands"], "use");
    ASSERT_EQ(use["options"].size(), 1u);
    EXPECT_EQ(use["options"][0], (json{{"name", {"--global", "-g"}},
                                       {"description", "Set the default (used outside pinned folders) instead of this folder's version"}}));
    EXPECT_EQ(use["args"][0]["suggestions"].size(), 15u);
    EXPECT_EQ(use["args"][0]["suggestions"][0], (json{{"name", "node"}, {"description", "Node.js from nodejs.org"}}));
    EXPECT_EQ(use["args"][1]["isOptional"], true);
    EXPECT_EQ(use["args"][1]["suggestions"].size(), 3u);
    EXPECT_EQ(use["args"][1]["description"], "The version: 22, 22.11.0, lts, latest (the default) or system");

    const json& install = *find(spec["subcommands"], "install");
    EXPECT_EQ(install["args"][1]["suggestions"][1]["name"], "lts");
    EXPECT_EQ(install["options"][1]["args"], (json{{"name", "PATH"}, {"template", "filepaths"}}));
    // An option that takes no value has no args key at all.
    EXPECT_FALSE(install["options"][0].contains("args"));

    const json& exec = *find(spec["subcommands"], "exec");
    EXPECT_EQ(exec["args"][0]["isVariadic"], true);
    EXPECT_EQ(exec["args"][0]["isOptional"], true);
    EXPECT_EQ(exec["args"][1]["isVariadic"], true);
    EXPECT_EQ(exec["args"][1]["isCommand"], true);
    // The command is required, so the key is left out and not set to false.
    EXPECT_FALSE(exec["args"][1].contains("isOptional"));
    EXPECT_EQ((*find(spec["subcommands"], "current"))["args"][0]["template"], "folders");

    const json& xcode = *find(spec["subcommands"], "xcode");
    std::vector<std::string> subs;
    for (const auto& c : xcode["subcommands"]) {
        subs.push_back(c["name"]);
    }
    EXPECT_EQ(subs, (std::vector<std::string>{"session", "select", "first-launch", "platforms", "platform"}));
    const json& session = *find(xcode["subcommands"], "session");
    EXPECT_EQ(session["subcommands"].size(), 2u);
    EXPECT_EQ(spec::helpText("Rebuild (`22`, `latest`)"), "Rebuild (22, latest)");
    // The printed text is the spec itself on one line.
    std::string text = spec::completionSpecText();
    // This has to stop the test on empty text: find would give npos and size() - 1 would wrap to
    // the same value, so the next check would pass.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_EQ(json::parse(text), spec);
}

} // namespace

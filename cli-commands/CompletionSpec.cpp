/*
 * Merges the tool's own command tree with a JSON command description supplied by an installer,
 * giving one JSON document of commands, arguments and options. merged parses the installer text
 * once, then command walks the tree from the root, carrying the parsed spec down unchanged. A node
 * with an external word path pulls in the installer's subcommands found under that path, minus
 * those the tool shows itself. Lookups return references into the parsed spec, so it has to
 * outlive the walk.
 */
#include "cli-commands/CompletionSpec.hpp"

#include "platform/Json.hpp"
#include "platform/Strings.hpp"

#include <algorithm>

namespace quillfen::cli::CompletionSpec {

namespace {

using nlohmann::json;

// A member that is not an array of the expected kind counts as empty.
const json& arrayMember(const json& object, const char* key) {
    // Static because the function returns a reference, which must stay valid after the call when
    // there is no array to point at.
    static const json empty = json::array();
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

// Descends one level per word: {"a", "b"} finds "a" among the top subcommands, then "b" among
// those of "a". An empty list yields the spec itself.
const json& installerCommand(const json& installerSpec, const std::vector<std::string>& words) {
    const json* current = &installerSpec;
    for (const auto& word : words) {
        const json& subcommands = arrayMember(*current, "subcommands");
        auto found = std::find_if(subcommands.begin(), subcommands.end(), [&](const json& element) {
            // The checks run before the read because indexing a const object with a missing key is
            // undefined and get throws on a non-string.
            return element.is_object() && element.contains("name") && element["name"].is_string() &&
                   element["name"].get<std::string>() == word;
        });
        if (found == subcommands.end()) {
            throw SpecError::helperOutput("no " + platform::joined(words, " ") + " command");
        }
        current = &*found;
    }
    return *current;
}

// The installer commands the tool shows as nodes of its own, and the node's own names.
std::vector<std::string> namesToDrop(const CommandNode& node, const std::vector<std::string>& words,
                                     const CommandNode& root) {
    std::vector<std::string> out;
    for (const auto& top : root.subcommands) {
        // Matches paths exactly one word longer: with words {"a"}, a top-level node at {"a", "b"}
        // drops "b". The size test comes first so that std::equal can't read past a shorter path.
        if (top.external && top.external->size() == words.size() + 1 &&
            std::equal(words.begin(), words.end(), top.external->begin())) {
            out.push_back(top.external->back());
        }
    }
    // Goes through all subcommands, not just the visible ones, so a hidden node still suppresses
    // the installer command of the same name.
    for (const auto& sub : node.subcommands) {
        out.push_back(sub.name);
    }
    return out;
}

json option(const CommandOption& option) {
    json out = {{"description", option.summary}};
    // A lone name is written as a plain string, several as an array.
    out["name"] = option.names.size() == 1 ? json(option.names[0]) : json(option.names);
    if (option.value) {
        out["args"] = argument(*option.value);
    }
    return out;
}

} // namespace

json argument(const CommandArgument& argument) {
    json out = {{"name", argument.name}, {"description", argument.summary}};
    if (argument.optional) {
        out["isOptional"] = true;
    }
    if (argument.variadic) {
        out["isVariadic"] = true;
    }
    if (!argument.suggestions.empty()) {
        json suggestions = json::array();
        for (const auto& value : argument.suggestions) {
            json suggestion = {{"name", value.value}};
            if (value.summary) {
                suggestion["description"] = *value.summary;
            }
            suggestions.push_back(std::move(suggestion));
        }
        out["suggestions"] = std::move(suggestions);
    }
    if (argument.template_) {
        out["template"] = std::string(rawValue(*argument.template_));
    }
    return out;
}

json command(const CommandNode& node, const std::vector<std::string>& path, const CommandNode& root,
             const json& installerSpec) {
    json out = {{"name", node.name}, {"description", node.summary}};
    json own = json::array();
    for (const CommandNode* sub : node.visibleSubcommands()) {
        std::vector<std::string> subPath = path;
        subPath.push_back(sub->name);
        own.push_back(command(*sub, subPath, root, installerSpec));
    }
    json subcommands = json::array();
    if (node.external) {
        const auto& words = *node.external;
        const json& installer = installerCommand(installerSpec, words);
        const std::string where = words.empty() ? "its root" : platform::joined(words, " ");
        const json& theirs = arrayMember(installer, "subcommands");
        // all_of is true for an empty array, so emptiness needs its own test.
        if (theirs.empty() || !std::all_of(theirs.begin(), theirs.end(), [](const json& e) { return e.is_object(); })) {
            throw SpecError::helperOutput("no subcommands under " + where);
        }
        const auto drop = namesToDrop(node, words, root);
        for (const json& element : theirs) {
            auto name = element.find("name");
            if (name != element.end() && name->is_string() &&
                std::find(drop.begin(), drop.end(), name->get<std::string>()) == drop.end()) {
                subcommands.push_back(element);
            }
        }
        const json& options = arrayMember(installer, "options");
        // Unlike bad subcommands, malformed options are left out without an error. Options at the
        // installer's root are not copied.
        if (!words.empty() && !options.empty() &&
            std::all_of(options.begin(), options.end(), [](const json& e) { return e.is_object(); })) {
            out["options"] = options;
        }
    }
    // The tool's own commands follow the installer's in the output.
    for (auto& sub : own) {
        subcommands.push_back(std::move(sub));
    }
    if (!subcommands.empty()) {
        out["subcommands"] = std::move(subcommands);
    }
    if (!node.arguments.empty()) {
        json args = json::array();
        for (const auto& a : node.arguments) {
            args.push_back(argument(a));
        }
        out["args"] = std::move(args);
    }
    if (!node.options.empty()) {
        json options = json::array();
        for (const auto& o : node.options) {
            options.push_back(option(o));
        }
        // Replaces any options copied from the installer; the two lists are not combined.
        out["options"] = std::move(options);
    }
    return out;
}

std::string merged(const CommandNode& root, const std::string& installerOutput) {
    // With exceptions turned off, bad JSON comes back as a discarded value, so it is reported
    // through the same SpecError as valid JSON that isn't an object.
    json installerSpec = json::parse(installerOutput, nullptr, false);
    if (installerSpec.is_discarded() || !installerSpec.is_object()) {
        throw SpecError::helperOutput("not a JSON object");
    }
    return platform::prettyJson(command(root, {}, root, installerSpec));
}

} // namespace quillfen::cli::CompletionSpec

/*
 * Turns the command definition tree into a JSON completion spec. completionSpec builds and
 * completes a fresh tree, then subcommandSpecs and commandSpec call each other down it, and each
 * command gathers its own positionals and options, whose values both go through valueSpec. Hidden
 * entries are dropped at each level, and no state is kept between calls.
 */
#include "runtimes/src/CliSpec.hpp"

#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes::spec {

// Help texts mark code with backticks, which are dropped here: "Run `use` first" becomes "Run use
// first".
std::string helpText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '`') {
            out += c;
        }
    }
    return out;
}

nlohmann::json suggestionSpecs(const std::vector<cli::Suggestion>& suggestions) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : suggestions) {
        if (!s.hidden) {
            list.push_back({{"name", s.name}, {"description", helpText(s.help)}});
        }
    }
    return list;
}

nlohmann::json valueSpec(const cli::ArgDef& arg) {
    // The id stands in when the definition gives no value name, so the name is not left empty for
    // want of one.
    nlohmann::json v = {{"name", arg.valueName.empty() ? arg.id : arg.valueName}};
    if (arg.takesValue()) {
        auto suggestions = suggestionSpecs(arg.suggestions);
        // The key is left out rather than written as an empty list.
        if (!suggestions.empty()) {
            v["suggestions"] = suggestions;
        }
    }
    switch (arg.hint) {
    case cli::ValueHint::FilePath: v["template"] = "filepaths"; break;
    case cli::ValueHint::DirPath: v["template"] = "folders"; break;
    case cli::ValueHint::CommandWithArguments: v["isCommand"] = true; break;
    // With no hint, a Path value still completes as files. An explicit hint wins, so a Path
    // argument with the DirPath hint offers folders only.
    case cli::ValueHint::None:
        if (arg.takesValue() && arg.kind == cli::ValueKind::Path) {
            v["template"] = "filepaths";
        }
        break;
    }
    return v;
}

nlohmann::json positionalSpecs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& arg : command.args) {
        if (!arg.positional() || arg.hidden) {
            continue;
        }
        nlohmann::json a = valueSpec(arg);
        a["description"] = helpText(arg.help);
        if (!arg.required) {
            a["isOptional"] = true;
        }
        // Either way of taking several values counts: repeating the argument or one occurrence
        // holding many.
        if (arg.action == cli::ArgAction::Append || arg.multipleValues) {
            a["isVariadic"] = true;
        }
        list.push_back(std::move(a));
    }
    return list;
}

nlohmann::json optionSpecs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& arg : command.args) {
        // These three are matched by id and skipped even when they are not marked hidden.
        if (arg.positional() || arg.hidden || arg.id == "version" || arg.id == "json" || arg.id == "help") {
            continue;
        }
        // The long form comes first, so an option with both forms gives ["--long", "-s"]; a
        // missing form adds nothing.
        nlohmann::json names = nlohmann::json::array();
        if (!arg.longName.empty()) {
            names.push_back("--" + arg.longName);
        }
        if (arg.shortName != 0) {
            names.push_back(std::string("-") + arg.shortName);
        }
        nlohmann::json o = {{"name", names}, {"description", helpText(arg.help)}};
        if (arg.takesValue()) {
            o["args"] = valueSpec(arg);
        }
        list.push_back(std::move(o));
    }
    return list;
}

nlohmann::json subcommandSpecs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& sub : command.subcommands) {
        // Matched by name, so these two stay out of the spec whether or not they are hidden.
        if (sub.hidden || sub.name == "help" || sub.name == "completion-spec") {
            continue;
        }
        list.push_back(commandSpec(sub));
    }
    return list;
}

// The recursion ends at a command with no listed subcommands. Empty lists add no key, so a bare
// command yields just its name and description.
nlohmann::json commandSpec(const cli::CommandDef& command) {
    nlohmann::json c = {{"name", command.name}, {"description", helpText(command.about)}};
    if (auto subs = subcommandSpecs(command); !subs.empty()) {
        c["subcommands"] = std::move(subs);
    }
    if (auto args = positionalSpecs(command); !args.empty()) {
        c["args"] = std::move(args);
    }
    if (auto options = optionSpecs(command); !options.empty()) {
        c["options"] = std::move(options);
    }
    return c;
}

nlohmann::json completionSpec() {
    // The tree must be completed before it is read. Only the root's name and subcommands go out;
    // its own options and description do not.
    cli::CommandDef root = buildCommand();
    cli::complete(root);
    return {{"name", root.name}, {"subcommands", subcommandSpecs(root)}};
}

std::string completionSpecText() { return out::compact(completionSpec()) + "\n"; }

void printCompletionSpec() { out::writeStdout(completionSpecText()); }

} // namespace quillfen::runtimes::spec

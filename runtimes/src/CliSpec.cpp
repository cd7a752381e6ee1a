#include "runtimes/src/CliSpec.hpp"

#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes::spec {

std::string help_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '`') {
            out += c;
        }
    }
    return out;
}

nlohmann::json suggestion_specs(const std::vector<cli::Suggestion>& suggestions) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : suggestions) {
        if (!s.hidden) {
            list.push_back({{"name", s.name}, {"description", help_text(s.help)}});
        }
    }
    return list;
}

nlohmann::json value_spec(const cli::ArgDef& arg) {
    nlohmann::json v = {{"name", arg.value_name.empty() ? arg.id : arg.value_name}};
    if (arg.takes_value()) {
        auto suggestions = suggestion_specs(arg.suggestions);
        if (!suggestions.empty()) {
            v["suggestions"] = suggestions;
        }
    }
    switch (arg.hint) {
    case cli::ValueHint::FilePath: v["template"] = "filepaths"; break;
    case cli::ValueHint::DirPath: v["template"] = "folders"; break;
    case cli::ValueHint::CommandWithArguments: v["isCommand"] = true; break;
    case cli::ValueHint::None:
        if (arg.takes_value() && arg.kind == cli::ValueKind::Path) {
            v["template"] = "filepaths";
        }
        break;
    }
    return v;
}

nlohmann::json positional_specs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& arg : command.args) {
        if (!arg.positional() || arg.hidden) {
            continue;
        }
        nlohmann::json a = value_spec(arg);
        a["description"] = help_text(arg.help);
        if (!arg.required) {
            a["isOptional"] = true;
        }
        if (arg.action == cli::ArgAction::Append || arg.multiple_values) {
            a["isVariadic"] = true;
        }
        list.push_back(std::move(a));
    }
    return list;
}

nlohmann::json option_specs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& arg : command.args) {
        if (arg.positional() || arg.hidden || arg.id == "version" || arg.id == "json" || arg.id == "help") {
            continue;
        }
        nlohmann::json names = nlohmann::json::array();
        if (!arg.long_name.empty()) {
            names.push_back("--" + arg.long_name);
        }
        if (arg.short_name != 0) {
            names.push_back(std::string("-") + arg.short_name);
        }
        nlohmann::json o = {{"name", names}, {"description", help_text(arg.help)}};
        if (arg.takes_value()) {
            o["args"] = value_spec(arg);
        }
        list.push_back(std::move(o));
    }
    return list;
}

nlohmann::json subcommand_specs(const cli::CommandDef& command) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& sub : command.subcommands) {
        if (sub.hidden || sub.name == "help" || sub.name == "completion-spec") {
            continue;
        }
        list.push_back(command_spec(sub));
    }
    return list;
}

nlohmann::json command_spec(const cli::CommandDef& command) {
    nlohmann::json c = {{"name", command.name}, {"description", help_text(command.about)}};
    if (auto subs = subcommand_specs(command); !subs.empty()) {
        c["subcommands"] = std::move(subs);
    }
    if (auto args = positional_specs(command); !args.empty()) {
        c["args"] = std::move(args);
    }
    if (auto options = option_specs(command); !options.empty()) {
        c["options"] = std::move(options);
    }
    return c;
}

nlohmann::json completion_spec() {
    cli::CommandDef root = build_command();
    cli::complete(root);
    return {{"name", root.name}, {"subcommands", subcommand_specs(root)}};
}

std::string completion_spec_text() { return out::compact(completion_spec()) + "\n"; }

void print_completion_spec() { out::writeStdout(completion_spec_text()); }

} // namespace quillfen::runtimes::spec

#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "runtimes/src/ArgParser.hpp"

namespace quillfen::runtimes::spec {

// The completion spec of the unadjusted, completed definitions.
nlohmann::json completion_spec();
// The command's whole output: compact JSON and "\n".
std::string completion_spec_text();
void print_completion_spec();

nlohmann::json command_spec(const cli::CommandDef& command);
nlohmann::json subcommand_specs(const cli::CommandDef& command);
nlohmann::json positional_specs(const cli::CommandDef& command);
nlohmann::json option_specs(const cli::CommandDef& command);
nlohmann::json value_spec(const cli::ArgDef& arg);
nlohmann::json suggestion_specs(const std::vector<cli::Suggestion>& suggestions);
std::string help_text(const std::string& text);

} // namespace quillfen::runtimes::spec

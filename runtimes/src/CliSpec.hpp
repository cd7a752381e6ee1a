#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "runtimes/src/ArgParser.hpp"

namespace quillfen::runtimes::spec {

// The completion spec of the unadjusted, completed definitions.
nlohmann::json completionSpec();
// The command's whole output: compact JSON and "\n".
std::string completionSpecText();
void printCompletionSpec();

nlohmann::json commandSpec(const cli::CommandDef& command);
nlohmann::json subcommandSpecs(const cli::CommandDef& command);
nlohmann::json positionalSpecs(const cli::CommandDef& command);
nlohmann::json optionSpecs(const cli::CommandDef& command);
nlohmann::json valueSpec(const cli::ArgDef& arg);
nlohmann::json suggestionSpecs(const std::vector<cli::Suggestion>& suggestions);
std::string helpText(const std::string& text);

} // namespace quillfen::runtimes::spec

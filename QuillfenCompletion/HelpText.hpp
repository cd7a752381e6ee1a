#pragma once
// Builds a spec from a program's plain-text help: option rows become options and,
// inside a commands section, command rows become subcommands.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenCompletion/ManPageParser.hpp"
#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

struct HelpText {
    static std::optional<Subcommand> spec(const std::string& command, std::string_view help);
    static std::pair<std::vector<ManPageParser::Entry>, std::vector<Subcommand>> parse(std::string_view help,
                                                                                       const std::string& command);
};

} // namespace quillfen::completion

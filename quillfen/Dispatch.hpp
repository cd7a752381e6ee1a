#pragma once
#include "quillfen/Tool.hpp"

#include <span>
#include <string_view>

namespace quillfen::tool {

// One command word and what runs it, given the words after it.
struct Command {
    std::string_view name;
    int (*run)(Words rest, const ToolContext& context);
};

// The commands in the order the command word is matched against them.
std::span<const Command> commands();

// One run of the tool over the arguments after the program path: help requests, then
// the command named by the first word. Returns the exit status; a failure is written
// to context.err as "<programName>: <message>".
int runTool(const Words& arguments, const ToolContext& context);

} // namespace quillfen::tool

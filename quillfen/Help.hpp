#pragma once
#include "quillfen/Tool.hpp"

namespace quillfen::tool {

// The help command: words of a command path, and the whole argument list when the
// request came from a help flag. Returns the exit status.
int runHelp(const Words& words, const std::optional<Words>& arguments, const ToolContext& context);

} // namespace quillfen::tool

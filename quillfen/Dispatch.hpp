#pragma once

namespace quillfen::tool {

// The whole run of the tool: one command, then the process ends.
[[noreturn]] void runTool(int argc, char** argv);

} // namespace quillfen::tool

#include "quillfen/Commands.hpp"

// Commands whose subsystems are not wired yet.
namespace quillfen::tool {
namespace {
[[noreturn]] void missing(const std::string& command) { fail(programName() + " " + command + " is not in this build"); }
} // namespace
void runComplete(const std::optional<std::string>&, const std::string&, const std::string&) { missing("complete"); }
} // namespace quillfen::tool

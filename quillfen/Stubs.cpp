/*
 * Every command here ignores its arguments and ends in missing, which fails with the program's
 * name and the command's.
 */
#include "quillfen/Commands.hpp"

// Commands whose subsystems are not wired yet.
namespace quillfen::tool {
namespace {
// The noreturn promise holds only as long as fail itself never returns.
[[noreturn]] void missing(const std::string& command) { fail(programName() + " " + command + " is not in this build"); }
} // namespace
void runInstall(Shell) { missing("install"); }
void runUninstall(Shell) { missing("uninstall"); }
void runHook(Shell) { missing("hook"); }
void runDir() { missing("dir"); }
void runComplete(const std::optional<std::string>&, const std::string&, const std::string&) { missing("complete"); }
void runListen(bool) { missing("listen"); }
void runReplace(const Words&) { missing("replace"); }
} // namespace quillfen::tool

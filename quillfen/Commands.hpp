#pragma once
#include "quillfen/Tool.hpp"

namespace quillfen::tool {

enum class Shell { zsh, bash };

// Each command ends the process itself (exit status 0, or 1 through fail).
[[noreturn]] void runInstall(Shell shell);
[[noreturn]] void runUninstall(Shell shell);
[[noreturn]] void runHook(Shell shell);
[[noreturn]] void runDir();
[[noreturn]] void runComplete(const std::optional<std::string>& specs, const std::string& left, const std::string& right);
[[noreturn]] void runListen(bool showBuffer);
[[noreturn]] void runReplace(const Words& words);

// The short command name from the app's defaults (the standard one when none is stored).
std::string storedShortName();

} // namespace quillfen::tool

#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuillfenShellScripts/ResourceBundle.hpp"

namespace quillfen::shell {

// The shells that have an integration script.
enum class ShellScript { zsh, bash };

inline constexpr std::array<ShellScript, 2> allShellScripts{ShellScript::zsh, ShellScript::bash};

std::string_view rawValue(ShellScript shell);
// Exact, case-sensitive.
std::optional<ShellScript> shellScriptFromRawValue(std::string_view raw);

// The script's text from Scripts/quillfen.<shell> of the resources; a missing resource
// throws platform::SystemError with ENOENT.
std::string scriptText(ShellScript shell, const ResourceBundle& resources = ResourceBundle::main());

} // namespace quillfen::shell

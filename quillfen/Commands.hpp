#pragma once
#include "quillfen/Tool.hpp"

#include <cstdint>
#include <memory>

namespace quillfen::completion {
class CompletionEngine;
}

namespace quillfen::tool {

enum class Shell { zsh, bash };
enum class ShowBuffer { byteCounts, text };

// Each command returns its exit status; failures are thrown as ToolError.
int runInstall(Shell shell, const ToolContext& context);
int runUninstall(Shell shell, const ToolContext& context);
int runHook(Shell shell, const ToolContext& context);
int runDir(const ToolContext& context);
int runComplete(const std::optional<std::string>& specs, const std::string& left, const std::string& right,
                const ToolContext& context);
int runListen(ShowBuffer showBuffer, const ToolContext& context);
int runPreview(const std::optional<std::string>& specs, ShowBuffer showBuffer, const ToolContext& context);
int runReplace(const Words& words, const ToolContext& context);
int runSpec(const ToolContext& context);
int runTheme(Words words, const ToolContext& context);

// The engine over --specs, else $QUILLFEN_SPECS, else the bundle's specs; throws ToolError.
std::shared_ptr<completion::CompletionEngine> completionEngine(const std::optional<std::string>& specs,
                                                              const platform::UserPaths& paths);
// The words after "runtime migrate".
int runMigrate(Words words, const ToolContext& context);
// The words after "colors".
int runColors(Words words, const ToolContext& context);
// The words after "icons".
int runIcons(Words words, const ToolContext& context);

// The words after "settings".
int runSettings(Words words, const ToolContext& context);
// Every change Quillfen made outside its own folders taken out.
int runUninstallAll(const ToolContext& context);

// The short command name from the app's defaults (the standard one when none is stored).
std::string storedShortName();

} // namespace quillfen::tool

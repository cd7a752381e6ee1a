#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes {

// (tool word, version word): a separate VERSION wins, else "tool@version", else "latest".
std::pair<std::string, std::string> splitToolArgument(const std::string& tool, const std::optional<std::string>& version);

namespace commands {

namespace fs = std::filesystem;

// The folder the process runs in.
fs::path currentFolder();
// clock dates what goes to the Trash.
void uninstall(const command::Uninstall& c, const platform::UserPaths& paths, const platform::Clock& clock,
               const fs::path& root, ProgressReporter& reporter);
void list(const command::List& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);
void use(const command::Use& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);
void current(const command::Current& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);
void where(const command::Where& c, const fs::path& root, ProgressReporter& reporter);
// Replaces the process on success; throws when the command cannot start.
void exec(const command::Exec& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);
void relink(const command::Relink& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);
void paths(const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter);

// The PATH exec builds: new folders first, then the current entries that are non-empty, UTF-8 and
// outside the store, or the system's default PATH when none of those is left.
std::string execPath(const std::vector<std::string>& newFolders, const std::string& currentPath, const fs::path& root);

} // namespace commands
} // namespace quillfen::runtimes

#pragma once
#include <filesystem>

#include "platform/MessageError.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::shell::RuntimesBinary {

class NotFound : public platform::MessageError {
public:
    using MessageError::MessageError;
};

// The build manifest that marks a source checkout's runtimes folder.
inline constexpr std::string_view buildManifest = "CMakeLists.txt";
// Run from the checkout's top folder: it builds the optimised bundle in build-app.
inline constexpr std::string_view buildCommand = "scripts/app-build";
// Where a checkout's builds put the installer: the optimised build that buildCommand
// makes, then the checked build of the test command.
inline constexpr std::string_view checkoutBuilds[] = {"build-app/Quillfen.app/Contents/MacOS/quillfen-runtimes",
                                                      "build/Quillfen.app/Contents/MacOS/quillfen-runtimes"};

// quillfen-runtimes for the running program's executable (links already resolved):
// inside the app bundle, through QUILLFEN_RUNTIMES_BIN, beside the program, or in the
// nearest source checkout. Throws NotFound.
std::filesystem::path locate(const std::filesystem::path& executable, const platform::UserPaths& paths);

} // namespace quillfen::shell::RuntimesBinary

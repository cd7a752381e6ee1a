#pragma once
#include "quillfen_input/InputMethodIdentity.hpp"
#include "quillfen_input/InputSources.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace quillfen::platform {
class UserPaths;
}

namespace quillfen::input {

// Registering the input method with the user's IBus: a component file in the user's
// IBus component folder naming the program inside the app bundle, the engine in the
// preload list, and the engine selected.
namespace InputMethodInstall {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the install reaches beyond files; the defaults are the real ones.
struct System {
    InputSources* sources = nullptr;
    // Starts the engine program apart from us, so it registers with the running daemon.
    std::function<void(const std::filesystem::path& program)> start;
    // The program run with "--select": its exit status, -1 when it could not run.
    std::function<int(const std::filesystem::path& program)> runSelect;
    std::function<void(std::chrono::milliseconds)> sleep;
    // Ends the running engine of this identity.
    std::function<void(const InputMethodIdentity&)> terminate;

    // The real ones, over the given sources.
    static System real(InputSources& sources);
};

// The input method inside the app bundle's Contents folder, and its program.
std::filesystem::path embedded(const std::filesystem::path& appContents);
std::filesystem::path program(const std::filesystem::path& appContents);

std::filesystem::path componentFolder(const platform::UserPaths& paths);
std::filesystem::path componentFile(const InputMethodIdentity& identity, const platform::UserPaths& paths);
// The component file's exact text for an identity and the engine program.
std::string componentText(const InputMethodIdentity& identity, const std::filesystem::path& program);

// Throws Failure with the message for the user, or a file-system error.
void install(const InputMethodIdentity& identity, const std::filesystem::path& appContents,
             const platform::UserPaths& paths, const System& system);
// Whether either identity's component file is ours.
bool isLinked(const platform::UserPaths& paths);
// Both identities; true when anything was done. Throws a file-system error.
bool remove(const platform::UserPaths& paths, bool force, const System& system);
bool removeOne(const InputMethodIdentity& identity, const platform::UserPaths& paths, bool force,
               const System& system);
// The same with the real IBus, for callers that have no System of their own.
bool remove(const platform::UserPaths& paths, bool force);

} // namespace InputMethodInstall

} // namespace quillfen::input

#pragma once
#include <filesystem>
#include <string>

#include "runtimes/src/Out.hpp"

namespace quillfen::platform {
class Clock;
class UserPaths;
}

namespace quillfen::runtimes::xcode {

// `uninstall xcode`: the app goes to the user's Trash, then the store record goes. The
// selected Xcode and anything that is not an Xcode are refused. clock dates the Trash record.
void uninstall(const platform::UserPaths& paths, const platform::Clock& clock, const std::filesystem::path& root,
               const std::string& request, ProgressReporter& reporter);

// The name an item called name gets in a trash folder: name, else "<stem> <n><extension>"
// for the first free n from 2.
std::string trashName(const std::filesystem::path& trash, const std::string& name);

} // namespace quillfen::runtimes::xcode

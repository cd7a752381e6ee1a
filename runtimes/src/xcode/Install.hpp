#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtimes/src/Out.hpp"
#include "runtimes/src/Provider.hpp"

namespace quillfen::platform {
class UserPaths;
}

// `install xcode`: Apple's .xip downloaded or given, checked, expanded into the apps
// folder and recorded in the store as a link to the app; or an app adopted where it is.
namespace quillfen::runtimes::xcode {

namespace fs = std::filesystem;

struct AppInfo {
    std::string identifier;
    std::string version;
    std::string build;
};

// The release name now installed.
std::string install(FetchContext& context, const platform::UserPaths& paths, const fs::path& root,
                    const std::string& request, const std::optional<std::string>& from, bool refresh,
                    ProgressReporter& reporter);

AppInfo appInfo(const fs::path& app);
std::string plistValue(const fs::path& file, const std::string& key);

} // namespace quillfen::runtimes::xcode

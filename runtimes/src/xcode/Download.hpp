#pragma once
#include <filesystem>
#include <string>

#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes {
class HttpClient;
}
namespace quillfen::platform {
class SecretStore;
}

namespace quillfen::runtimes::xcode {

// Fetches the release's .xip into <cache>/xcode/downloads with the stored Apple session,
// resuming a partial archive; gives the finished archive's path.
std::filesystem::path downloadXip(const std::filesystem::path& cacheDir, const HttpClient& shared,
                                   const platform::SecretStore& store, const std::string& version,
                                   const std::string& url, ProgressReporter& reporter);

} // namespace quillfen::runtimes::xcode

#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A TUF client: brings the metadata kept in a cache folder up to date from a
// repository (root rotation, timestamp, snapshot, targets), checks signatures,
// thresholds, versions, expiry and hashes, and returns one verified target.
namespace quillfen::runtimes {
class HttpClient;
}

namespace quillfen::runtimes::tuf {

struct Repository {
    std::string baseUrl;     // metadata at <base>/..., targets at <base>/targets/...
    std::string initialRoot; // root metadata that starts the chain of trust
    std::filesystem::path cacheDir;
};

// Reads root metadata and checks that a threshold of its own root keys signed it.
void readRoot(std::string_view text);

// Updates the metadata and returns the target's verified bytes; now is in seconds
// since 1970. Throws runtimes::Error.
std::string fetchTarget(const HttpClient& client, const Repository& repository, std::string_view target, int64_t now);

} // namespace quillfen::runtimes::tuf

#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtimes/Downloads.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Release.hpp"

namespace quillfen::platform {
class Clock;
class UserPaths;
}

// What a provider is and what it deals in; which provider serves a tool is providers/Registry.
namespace quillfen::runtimes {

// What a provider asks the installer to download.
struct Asset {
    std::string url;
    std::string file_name;
    uint64_t stripLevels = 0;
    uint64_t max_bytes = 0;
    ArchiveFormat format = ArchiveFormat::tar_gz;
};

// The one-line text of a passed check.
using VerificationProof = std::string;

class HttpClient;

// The builds a FetchContext asks for: the Apple builds (0 silicon, 1 Intel) and the
// Linux builds (2 x86_64, 3 arm64) that this program installs on its own host.
namespace targets {
inline constexpr uint32_t apple_silicon = 0;
inline constexpr uint32_t apple_intel = 1;
inline constexpr uint32_t linux_x86_64 = 2;
inline constexpr uint32_t linux_arm64 = 3;
inline constexpr bool isApple(uint32_t target) { return target < 2; }
inline constexpr bool isArm64(uint32_t target) { return target == apple_silicon || target == linux_arm64; }
// The Linux build for the processor this program was built for.
uint32_t host();
} // namespace targets

// What network work gets; target is one of the targets above.
struct FetchContext {
    std::filesystem::path cacheDir;
    HttpClient* http = nullptr;
    uint32_t target = 0;
    // The user's folders, for a download that depends on what is installed there.
    const platform::UserPaths* paths = nullptr;
    // The calendar time listings, cached copies and certificates are judged by.
    const platform::Clock* clock = nullptr;
};

// Everything that differs between publishers. Implementations are stateless constants;
// failures are thrown as runtimes::Error.
class Provider {
public:
    virtual ~Provider() = default;

    // The tool's catalogue record.
    virtual const ToolInfo& info() const = 0;
    std::string_view name() const { return info().name; }
    virtual std::vector<Release> releases(FetchContext& context) const = 0;
    virtual Asset asset(FetchContext& context, const Release& release) const = 0;
    virtual std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                                  const std::filesystem::path& archive,
                                                  std::string_view sha256) const = 0;
    virtual void finishInstall(const std::filesystem::path& staging, const Release& release) const;
    virtual std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                            const Release& release) const;
    virtual std::vector<std::filesystem::path> runtimePaths(const std::filesystem::path& storeRoot,
                                                             const platform::UserPaths& paths) const;
};

} // namespace quillfen::runtimes

#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::dotnet {

inline constexpr std::string_view kTeam = "UBF8T346G9";

const Provider& provider();

// One channel of the releases index.
struct Channel {
    std::string channelVersion;
    std::optional<std::string> latestRelease;
    std::optional<std::string> latestSdk;
    std::optional<std::string> latestReleaseDate;
    std::string releasesJson;
};

std::vector<Channel> readIndex(std::string_view text);
// The SDK releases of a channel's releases.json for the target.
std::vector<Release> readChannel(std::string_view text, uint32_t target);
std::string_view runtimeId(uint32_t target);
std::string cacheKey(const Channel& channel, uint32_t target);
void checkDownloadUrl(std::string_view url, std::string_view fileName);
// The recorded URL and SHA-512 of the release, checked again.
std::pair<std::string, std::string> sdkFile(const Release& release, uint32_t target);
std::vector<Release> channelReleases(FetchContext& context, const Channel& channel);

} // namespace quillfen::runtimes::providers::dotnet

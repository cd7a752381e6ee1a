#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

// Simulator runtimes: listed and deleted with simctl, downloaded with xcodebuild.
namespace quillfen::runtimes::xcode::platforms {

namespace fs = std::filesystem;

struct SimRuntime {
    std::string id;
    std::string name;
    std::string version;
    std::string build;
    std::string state;
    bool deletable = false;
    std::optional<uint64_t> size;
    bool forXcode = false;
};

struct RuntimeMatch {
    std::string build;
    std::string platform;
};

SimRuntime parseRuntimes(const std::string& id, const nlohmann::json& value);
// The runtimes of simctl's list, sorted by name, version and build.
std::vector<SimRuntime> runtimesFromList(std::string_view text);
// What the Xcode wants per platform, from simctl's runtime-match object.
std::vector<RuntimeMatch> runtimeMatches(const nlohmann::json& object);
// The platforms still to download, in their fixed order; marks the runtimes the Xcode uses.
std::vector<std::string> downloadable(const std::vector<RuntimeMatch>& matches, std::vector<SimRuntime>& installed);
// The platforms document: {"downloadable":[...],"installed":[...]}.
std::string platformsDocument(const std::vector<std::string>& names, const std::vector<SimRuntime>& installed);
// "3.4 GB" in bytes.
std::optional<uint64_t> parseSize(std::string_view text);

struct DownloadContext {
    ProgressReporter& reporter;
    std::string platform;
    bool installReported = false;
};
void reportDownloadLine(DownloadContext& context, std::string_view line);

void show(const fs::path& root, const std::optional<std::string>& xcode, ProgressReporter& reporter);
void install(const fs::path& root, const PlatformInstall& command, ProgressReporter& reporter);
void remove(const std::string& id, ProgressReporter& reporter);

} // namespace quillfen::runtimes::xcode::platforms

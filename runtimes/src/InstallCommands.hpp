#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::commands {

namespace fs = std::filesystem;

void install(const command::Install& c, const platform::UserPaths& paths, const platform::Clock& clock,
             const fs::path& root, ProgressReporter& reporter);
void listRemote(const command::ListRemote& c, const platform::UserPaths& paths, const platform::Clock& clock,
                 ProgressReporter& reporter);
void indexBuild(const index_cmd::Build& c, const platform::UserPaths& paths, const platform::Clock& clock);

// The index document for the given tools: each index-marked tool listed for both
// targets, warnings on standard error; writes dir/releases.json unless nothing listed.
struct IndexTool {
    const ToolInfo* info;
    const Provider* provider;
};
void buildIndex(const fs::path& dir, std::span<const IndexTool> tools, const fs::path& cacheDir,
                 const platform::UserPaths& paths, const platform::Clock& clock);

// <cache>/quillfen/runtimes from XDG_CACHE_HOME or ~/.cache.
fs::path cacheDir(const platform::UserPaths& paths);

// Runs the probe of a fresh install in the staging folder with only PATH and HOME set.
void runProbe(const fs::path& staging, std::string_view program, const std::vector<std::string_view>& args,
               const std::vector<fs::path>& runtimePaths, const platform::UserPaths& paths);

// The cap on what an archive may unpack to: 100 times the download, at least 256 MiB.
uint64_t unpackCap(uint64_t downloaded);

// Removes download leftovers (".part-*") older than a day by clock, left by killed runs.
void sweepOldDownloads(const fs::path& downloads, const platform::Clock& clock);

} // namespace quillfen::runtimes::commands

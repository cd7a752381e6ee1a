#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::archive {

namespace fs = std::filesystem;

// One unpack call's limits and counters.
struct UnpackState {
    fs::path dest;
    uint64_t stripLevels = 0;
    uint64_t max_bytes = 0;
    uint64_t max_entries = 250000;
    uint64_t bytes_written = 0;
    uint64_t entriesSeen = 0;
};

// Reads up to size bytes of an entry's data; 0 at its end. Throws on a reader error.
using DataReader = std::function<size_t(char* buffer, size_t size)>;

// Unpacks a verified archive into dest (an existing folder) so that nothing lands
// outside it, no link leads outside it, no file is shared with the outside through a
// hard link, and regular files total at most cap bytes. Throws the first failure and
// leaves dest partly unpacked.
void unpack(const fs::path& archivePath, ArchiveFormat format, const fs::path& dest, uint64_t stripLevels,
            uint64_t cap);

// The entry name as a relative path of ordinary components after dropping the leading
// levels; none when nothing is left.
std::optional<fs::path> entryPath(std::string_view name, uint64_t stripLevels);
fs::path preparePath(const fs::path& dest, const fs::path& entry);
void ensureFolder(const fs::path& path);
void clearPath(const fs::path& path);
void writeFile(UnpackState& state, const fs::path& entry, uint32_t mode, std::optional<int64_t> mtime,
                const DataReader& data);
void makeSymlink(const fs::path& dest, const fs::path& entry, std::string_view target);
void makeHardLink(UnpackState& state, const fs::path& entry, std::string_view linkName);

// The checks over a finished tree: every symbolic link resolves inside dest, or, when
// it cannot be resolved, the longest existing part of its target lies inside; no
// regular file shares its inode with a file outside.
void checkLinks(const fs::path& dest);

} // namespace quillfen::runtimes::archive

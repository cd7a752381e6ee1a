#pragma once
// The cache key of the native generators (what stat says of one path), the common
// way they read small text files, and the listing of one folder for path completion.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::completion {

struct FileStamp {
    std::string path;
    bool exists = false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;

    FileStamp() = default;
    // Takes a stamp now (symbolic links followed); a path that cannot be examined gives
    // exists false and zeros.
    explicit FileStamp(std::string path);

    // True when every stamp still describes its path.
    static bool unchanged(const std::vector<FileStamp>& stamps);

    bool operator==(const FileStamp&) const = default;
};

// The text of a regular file of at most `limit` bytes, invalid UTF-8 replaced by
// U+FFFD; nullopt when missing, not regular or too large.
std::optional<std::string> readText(const std::string& path, std::int64_t limit);

// Whether a listing shows the entries whose names start with ".".
enum class HiddenEntries { skip, include };

struct FolderListing {
    struct Entry {
        std::string name;
        bool isFolder = false;
        bool operator==(const Entry&) const = default;
    };

    // `folder` is the typed folder part ("" or ending in "/"). Sorted like a file
    // browser (case-insensitive, numbers by value); at most 5,000 entries.
    static std::vector<Entry> entries(std::string_view folder,
                                      const std::function<std::optional<std::string>()>& workingDirectory,
                                      const std::string& home, HiddenEntries hidden);
};

} // namespace quillfen::completion

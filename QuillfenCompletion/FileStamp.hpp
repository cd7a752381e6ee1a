#pragma once
// The cache key of the native generators (what stat says of one path), the common
// way they read small text files, and the listing of one folder for path completion.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ChangeWatch.hpp"

namespace quillfen::completion {

struct FileStamp {
    std::string path;
    bool exists = false;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    bool isFolder = false;

    FileStamp() = default;
    // Takes a stamp now (symbolic links followed); a path that cannot be examined gives
    // exists false and zeros.
    explicit FileStamp(std::string path);

    // True when every stamp still describes its path.
    static bool unchanged(const std::vector<FileStamp>& stamps);

    bool operator==(const FileStamp&) const = default;
};

// A watch on what a value was read from, taken after the read and confirmed by the
// stamps taken before it: while it reports nothing changed, the value is fresh without
// a look at the disk. Nothing without `changes`, when the watch cannot be set, or when
// a stamp no longer holds (the value must then be read again).
// `folders` says what of a stamped folder was read: its entries, or only that it is one.
using Freshness = std::shared_ptr<const platform::ChangeWatch::Ticket>;
Freshness watchRead(platform::ChangeWatch* changes, const std::vector<FileStamp>& stamps,
                    platform::ChangeWatch::Scope folders);

// True while a value watched by `freshness` is known to be unchanged; touches no file.
bool stillFresh(platform::ChangeWatch* changes, const Freshness& freshness);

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

// Folder listings kept between keystrokes: typing in a folder of many files only filters
// its listing, which is read and sorted again once the folder changed (its times, size,
// inode or device) or a link in it resolves to another kind. Any thread.
class HeldListings {
public:
    using Entries = std::shared_ptr<const std::vector<FolderListing::Entry>>;

    // A listing is kept only when the folder's last change lies `settled` in the past when
    // it is read: a change within the file system's timestamp granularity (and the kernel's
    // coarse clock) could leave its times as they were.
    explicit HeldListings(std::chrono::nanoseconds settled = std::chrono::seconds(2));
    ~HeldListings();
    HeldListings(const HeldListings&) = delete;
    HeldListings& operator=(const HeldListings&) = delete;

    // As FolderListing::entries; never null.
    Entries entries(std::string_view folder, const std::function<std::optional<std::string>()>& workingDirectory,
                    const std::string& home, HiddenEntries hidden);

private:
    struct Held;
    std::chrono::nanoseconds settled_;
    std::mutex lock_;
    std::vector<Held> held_; // least recently used first
};

} // namespace quillfen::completion

#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quillfen::shell {

using Date = std::chrono::system_clock::time_point;

// A text file of the user's, edited with a dated backup before each change, written
// through symbolic links and keeping its permissions. Errors are platform::SystemError.
class UserFile {
public:
    struct Update {
        enum class Kind { written, removed, unchanged };
        Kind kind = Kind::unchanged;
        std::optional<std::filesystem::path> backup;
        bool operator==(const Update&) const = default;

        static Update written(std::optional<std::filesystem::path> b) { return {Kind::written, std::move(b)}; }
        static Update removed(std::optional<std::filesystem::path> b) { return {Kind::removed, std::move(b)}; }
        static Update unchanged() { return {}; }
    };

    explicit UserFile(std::filesystem::path url) : url_(std::move(url)) {}
    const std::filesystem::path& url() const { return url_; }

    bool exists() const;
    // The file as UTF-8; nothing when missing, unreadable or not UTF-8.
    std::optional<std::string> text() const;
    // Copies the real file beside the path as "<name>.quillfen-backup-yyyyMMdd-HHmmss"
    // (local time). An existing backup is never replaced: a second one within the same
    // second gets "-2", "-3", ... after the stamp.
    std::filesystem::path backUp(Date date) const;
    void write(std::string_view text) const;
    // Deletes the real file; a link to it stays.
    void remove() const;

    Update update(Date date, bool create, const std::function<bool(const std::string&)>& isEmpty, bool backUpRemoval,
                  const std::function<std::optional<std::string>(const std::string&)>& transform) const;

    // The backup stamp of a date in local time, "yyyyMMdd-HHmmss".
    static std::string backupStamp(Date date);

private:
    std::filesystem::path url_;
};

// Symbolic links resolved along the whole path; a missing tail is kept as it is.
std::filesystem::path resolveLinks(const std::filesystem::path& path);
// Reads a whole file; throws platform::SystemError.
std::string readFileBytes(const std::filesystem::path& path);
// The mode a new file gets from this process: 0666 without the umask.
mode_t defaultFileMode();

} // namespace quillfen::shell

#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "platform/AtomicFile.hpp"
#include "platform/SystemError.hpp"

namespace quillfen::shell {

using Date = std::chrono::system_clock::time_point;

// A user file read as UTF-8 text, or what kept it from being read.
struct TextRead {
    enum class Problem { none, missing, notRegular, tooLarge, notUtf8, unreadable };
    std::string text;
    Problem problem = Problem::none;
    int error = 0;      // errno of missing and unreadable
    std::string reason; // why there is no text, for a message: "not a regular file", ...

    bool ok() const { return problem == Problem::none; }
};

// A file that cannot be edited or used because it does not read as text; what() reads
// "read <path>: <reason>".
class UserFileError : public platform::SystemError {
public:
    UserFileError(const std::filesystem::path& path, const TextRead& read);
    const char* what() const noexcept override { return message_.c_str(); }
    TextRead::Problem problem() const { return problem_; }

private:
    TextRead::Problem problem_;
    std::string message_;
};

// A text file of the user's, edited with a dated backup before each change, written
// through symbolic links (and in place when hard-linked, so its twins change with it)
// and keeping its permissions. Errors are platform::SystemError.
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

    // Larger start-up and configuration files are refused rather than read: a link to
    // /dev/zero or a runaway file must not fill memory.
    static constexpr std::int64_t sizeLimit = 8 << 20;

    bool exists() const;
    // The file as UTF-8; nothing when missing, unreadable or not UTF-8.
    std::optional<std::string> text() const;
    // The same read, telling why there is no text. Never blocks: a FIFO or device is
    // refused, and so is a file over sizeLimit.
    TextRead read() const;
    // The text of an existing file or the empty text of a missing one; any other
    // failure throws UserFileError.
    std::string textOrEmpty() const;
    // Copies the real file beside the path as "<name>.quillfen-backup-yyyyMMdd-HHmmss"
    // (local time). An existing backup is never replaced: a second one within the same
    // second gets "-2", "-3", ... after the stamp. When an earlier backup already holds
    // the same bytes, that one is returned and no copy is made.
    std::filesystem::path backUp(Date date) const;
    // The backups beside the file, oldest first (regular files only).
    std::vector<std::filesystem::path> backups() const;
    // An earlier backup of this file that holds exactly these bytes.
    std::optional<std::filesystem::path> backupHolding(std::string_view bytes) const;
    // Throws platform::MessageError "<path> is read-only" for a file with no write permission: the
    // atomic replace would rewrite it without a word.
    void write(std::string_view text) const;
    void refuseReadOnly() const;
    // Deletes the real file; a link to it stays.
    void remove() const;

    // How update treats a missing file and one whose new text counts as empty.
    struct UpdateRules {
        enum class Missing { leave, create };          // left alone, or edited from the empty text
        enum class RemovalBackup { make, skip };       // back up before deleting
        Missing missing = Missing::leave;
        std::function<bool(const std::string&)> isEmpty; // true: delete the file instead of writing
        RemovalBackup removalBackup = RemovalBackup::make;
    };
    using Transform = std::function<std::optional<std::string>(const std::string&)>;

    Update update(Date date, const UpdateRules& rules, const Transform& transform) const;

    // The backup stamp of a date in local time, "yyyyMMdd-HHmmss".
    static std::string backupStamp(Date date);

private:
    std::filesystem::path url_;
};

using platform::resolveLinks;
// Reads a whole regular file of at most UserFile::sizeLimit bytes without blocking;
// throws UserFileError.
std::string readFileBytes(const std::filesystem::path& path);
// The mode a new file gets from this process: 0666 without the umask.
mode_t defaultFileMode();

} // namespace quillfen::shell

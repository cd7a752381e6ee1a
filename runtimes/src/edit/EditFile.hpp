#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Posix.hpp"

// Reading and rewriting a user's configuration file for the jsonc and toml commands.
namespace quillfen::runtimes::edit {

namespace fs = std::filesystem;

// The file's text, or none when it does not exist. Any other failure, text that is not
// UTF-8 included, is "reading <path>" over the cause.
std::optional<std::string> readOptional(const fs::path& path);

// Replaces the file in one rename: an existing file at its real location (links
// resolved) keeping its permission bits, a new one with 0644 at the path or where a link
// there points. A file without any write permission bit is refused as read-only.
void writeFile(const fs::path& path, std::string_view text, bool existed);
// The same with the text in pieces, written as they are.
void writeFile(const fs::path& path, std::span<const std::string_view> pieces, bool existed);

enum class MissingFolder { Create, Skip };

// An exclusive flock on the folder that will hold the rename, taken before the file is
// read and kept until after the rename, so that concurrent edits of one file follow each
// other instead of one losing the other's change.
class FolderLock {
public:
    FolderLock() = default;
    explicit FolderLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    bool held() const { return static_cast<bool>(fd_); }

private:
    platform::UniqueFd fd_;
};

// Locks the folder of the file's real location; with Skip, a missing folder gives no lock
// (there is no file to read either).
FolderLock lockFolderOf(const fs::path& path, MissingFolder missing);

} // namespace quillfen::runtimes::edit

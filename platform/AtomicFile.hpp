#pragma once
#include <filesystem>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>

#include "platform/SystemError.hpp"

namespace quillfen::platform {

// Replaces a file's contents all at once: the bytes go to a temporary file created
// with mode 0600 (O_EXCL) beside the target, are synced, take the final mode and are
// renamed over the target; the folder is synced after the rename. Missing parent
// folders are created with mode 0700. Readers see the old file or the new one, never
// a mix, and the contents are never readable by others while being written.
// Throws SystemError naming the failing operation and path.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0600);
// The same with the contents in pieces, written with writev: text held as views into
// other text is written without being joined into one copy first.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                         mode_t mode = 0600);

// Removes the temporary files that writes above left in a folder when they were killed
// (a full disk, a file size limit, a crash): only names these writes make, regular files
// of this user, whose writing process is gone or that are a day old. Each write sweeps its
// own folder first. Never throws.
void sweepAtomicLeftovers(const std::filesystem::path& folder);

// Symbolic links resolved along the whole path; a missing tail is kept as it is. A
// user's file that is a link into another folder (dotfiles) is written where it points.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

// Creates a folder and its missing parents with the given mode (existing ones are left as they are).
void createDirectories(const std::filesystem::path& path, mode_t mode = 0700);

// fsync of a folder, so a rename inside it survives a crash.
void syncDirectory(const std::filesystem::path& path);

namespace detail {
using WritevCall = ssize_t (*)(int fd, const iovec* vectors, int count);
// Every piece to fd through `writev`, going on after a short write. False with errno
// set when a call fails, EIO when one takes nothing while bytes are left.
bool writePieces(int fd, std::span<const std::string_view> pieces, WritevCall writev = ::writev);
} // namespace detail

} // namespace quillfen::platform

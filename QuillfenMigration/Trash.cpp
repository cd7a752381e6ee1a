/*
 * Sends a file or folder to the user's Trash by renaming it, so its contents are never copied. The
 * info record is created first and reserves a name, then the item moves to the same name under
 * files, and a failed move takes the record away again. A name already in use on either side leads
 * to the next numbered one.
 */
#include "QuillfenMigration/Trash.hpp"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/SystemError.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::Trash {

namespace {

// The original path in the info record, percent-encoded as the Trash format asks.
std::string encodedPath(const std::string& path) {
    std::string out;
    // The loop variable is unsigned so that a byte above 0x7F prints as two hex digits; a
    // sign-extended one would not fit. A space becomes %20, a UTF-8 "é" becomes %C3%A9, and
    // slashes stay as they are.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string deletionDate(shell::Date date) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

fs::path folder(const platform::UserPaths& paths) { return paths.xdgData() / "Trash"; }

fs::path moveToTrash(const fs::path& item, const platform::UserPaths& paths, shell::Date date) {
    std::error_code ec;
    fs::path source = fs::absolute(item, ec).lexically_normal();
    // A trailing slash leaves an empty file name: "/a/notes/" becomes "/a/notes" here, otherwise
    // the name in the Trash would be empty.
    if (!source.has_filename()) {
        source = source.parent_path();
    }
    struct stat st {};
    // lstat looks at a link itself, so a dangling symlink can be trashed too.
    if (::lstat(source.c_str(), &st) != 0) {
        platform::throwSystemError("trash", source.string());
    }
    const fs::path files = folder(paths) / "files";
    const fs::path info = folder(paths) / "info";
    for (const fs::path& dir : {files, info}) {
        fs::create_directories(dir, ec);
        if (ec) {
            platform::throwSystemError("mkdir", dir.string(), ec.value());
        }
        ::chmod(dir.c_str(), 0700);
    }
    const std::string base = source.filename().string();
    const std::string record = "[Trash Info]\nPath=" + encodedPath(source.string()) +
                               "\nDeletionDate=" + deletionDate(date) + "\n";
    // The info file claims the name (O_EXCL), so two removals never share one.
    for (int n = 1; n < 10000; ++n) {
        // The first try uses the plain name, later ones give "notes.txt.2", "notes.txt.3" and so
        // on.
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoFile = info / (name + ".trashinfo");
        platform::UniqueFd fd(::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            platform::throwSystemError("create", infoFile.string());
        }
        // An item can lie in files without a record. symlink_status also counts a dangling link as
        // taken; the claim is then dropped.
        if (fs::exists(fs::symlink_status(files / name))) {
            fd.reset();
            ::unlink(infoFile.c_str());
            continue;
        }
        // The record is flushed to disk before the item moves.
        if (!platform::writeAll(fd.get(), record) || ::fsync(fd.get()) != 0) {
            // Saved first, because unlink may overwrite errno.
            int error = errno;
            ::unlink(infoFile.c_str());
            platform::throwSystemError("write", infoFile.string(), error);
        }
        fd.reset();
        // Never over what another program trashed under this name since the check.
        int moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (files / name).c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            moved = ::rename(source.c_str(), (files / name).c_str()); // a file system without the flag
        }
        if (moved != 0) {
            int error = errno;
            ::unlink(infoFile.c_str());
            if (error == EEXIST) {
                continue;
            }
            platform::throwSystemError("trash", source.string(), error);
        }
        return files / name;
    }
    // Reached when none of the 9999 names was free.
    platform::throwSystemError("trash", source.string(), EEXIST);
}

} // namespace quillfen::migration::Trash

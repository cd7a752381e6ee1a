/*
 * Replaces files by writing a temporary file in the target's folder and renaming it over the
 * target. A write makes the folder, sweeps old leftovers, writes and syncs the temporary file,
 * renames it, then syncs the folder; an error before the rename finishes removes the temporary
 * file. temporaryName and temporaryWriter share one name format and have to change together, or
 * the sweep no longer recognises what the writes leave behind.
 */
#include "platform/AtomicFile.hpp"

#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <random>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "platform/Posix.hpp"

namespace fs = std::filesystem;

namespace quillfen::platform {

fs::path resolveLinks(const fs::path& path) {
    fs::path current = path;
    // Links at the end of the path are followed by hand because weakly_canonical keeps the name of
    // a link whose target is missing. The 40 hops end a loop of links.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(current, ec)) {
            break;
        }
        fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            break;
        }
        // A relative target counts from the link's own folder: /home/a/x pointing to ../b/y
        // becomes /home/a/../b/y, which weakly_canonical tidies below.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(current, ec);
    return ec ? current : resolved;
}

void createDirectories(const fs::path& path, mode_t mode) {
    if (path.empty()) {
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            throwSystemError("mkdir", path.string(), ENOTDIR);
        }
        return;
    }
    if (path.has_parent_path() && path.parent_path() != path) {
        createDirectories(path.parent_path(), mode);
    }
    // Another process may create the folder between the stat and this call, so EEXIST is no
    // failure.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throwSystemError("mkdir", path.string());
    }
}

void syncDirectory(const fs::path& path) {
    UniqueFd dir(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        throwSystemError("open", path.string());
    }
    // Some file systems cannot sync a folder and answer EINVAL; the write still counts as done.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        throwSystemError("fsync", path.string());
    }
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr time_t kLeftoverAge = 24 * 60 * 60;

std::string temporaryName(const fs::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // For notes.txt in process 4242 this gives a name like .notes.txt.tmp-4242-17.
    return "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(random() & 0xffffffffu);
}

std::optional<std::uint64_t> decimal(std::string_view digits) {
    // Ten digits hold the largest pid and the largest 32-bit number, and cannot overflow 64 bits.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The writing process of a name temporaryName made; none for any other name.
std::optional<pid_t> temporaryWriter(std::string_view name) {
    // The last mark counts, since the target's own name may contain ".tmp-" too.
    const size_t mark = name.rfind(kTemporaryMark);
    if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) {
        return std::nullopt; // no dot first, no mark, or no target name between them
    }
    const std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = decimal(rest.substr(0, dash));
    const auto number = decimal(rest.substr(dash + 1));
    // Pid 0 is refused because kill would take it as the caller's whole process group.
    if (!pid || !number || *pid == 0 || *pid > static_cast<std::uint64_t>(INT_MAX) || *number > 0xffffffffu) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

} // namespace

namespace detail {

// In batches of at most IOV_MAX.
bool writePieces(int fd, std::span<const std::string_view> pieces, WritevCall writev) {
    size_t next = 0; // the first piece not written whole
    size_t done = 0; // how much of it is written
    std::vector<iovec> batch;
    while (true) {
        batch.clear();
        for (size_t i = next; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
            const std::string_view piece = i == next ? pieces[i].substr(done) : pieces[i];
            if (!piece.empty()) {
                batch.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
            }
        }
        if (batch.empty()) {
            return true;
        }
        ssize_t n = writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            // Asked again, it would take nothing again.
            errno = EIO;
            return false;
        }
        auto written = static_cast<size_t>(n);
        // With pieces of 3, 0 and 5 bytes and 4 bytes written, the first two are passed and done
        // becomes 1 in the third. Empty pieces are passed even when nothing remains of the count.
        while (next < pieces.size() && written >= pieces[next].size() - done) {
            written -= pieces[next].size() - done;
            done = 0;
            ++next;
        }
        done += written;
    }
}

} // namespace detail

void sweepAtomicLeftovers(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) {
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir.get())) {
        const auto writer = temporaryWriter(entry->d_name);
        if (!writer) {
            continue;
        }
        struct stat st {};
        // Links are not followed, so a symbolic link with a matching name fails the regular file
        // test and stays.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        // This process's own may be a write under way on another thread.
        const bool gone = *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH;
        // A pid may since belong to an unrelated process, which makes the writer look alive; the
        // age limit still collects such a file.
        if (gone || now - st.st_mtime >= kLeftoverAge) {
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
        }
    }
}

void writeFileAtomically(const fs::path& path, std::string_view data, mode_t mode) {
    writeFileAtomically(path, std::span<const std::string_view>(&data, 1), mode);
}

void writeFileAtomically(const fs::path& path, std::span<const std::string_view> pieces, mode_t mode) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    createDirectories(folder, 0700);
    sweepAtomicLeftovers(folder);

    fs::path temp;
    UniqueFd fd;
    // O_EXCL refuses a name already in use, so each further attempt draws a new random number; any
    // other error is thrown at once.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = folder / temporaryName(path);
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) {
            throwSystemError("open", temp.string());
        }
    }
    if (!fd) {
        throwSystemError("open", temp.string(), EEXIST);
    }
    try {
        if (!detail::writePieces(fd.get(), pieces)) {
            throwSystemError("write", temp.string());
        }
        // Set before the rename, so the target never shows up with the interim mode. Unlike the
        // mode given to open, fchmod is not cut down by the umask.
        if ((mode & 07777) != 0600 && ::fchmod(fd.get(), mode & 07777) != 0) {
            throwSystemError("chmod", temp.string());
        }
        // The data has to be on disk before the rename, or a crash could leave the target's name
        // on an incomplete file.
        if (::fsync(fd.get()) != 0) {
            throwSystemError("fsync", temp.string());
        }
        // Released first so that UniqueFd does not close the descriptor a second time. The result
        // matters because some file systems report a failed write only here.
        if (::close(fd.release()) != 0) {
            throwSystemError("close", temp.string());
        }
        // A target that is itself a symbolic link is replaced, not followed; resolveLinks gives
        // the path to pass when the link should stay.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            throwSystemError("rename", path.string());
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Outside the try block: if this throws, the new contents are already in place under the
    // target's name.
    syncDirectory(folder);
}

} // namespace quillfen::platform

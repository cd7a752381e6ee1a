#include "runtimes/src/edit/EditFile.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/AtomicFile.hpp"
#include "platform/RegularFile.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimes::edit {

namespace {

// Configuration files are small; the cap only keeps a link to a huge file from filling memory.
constexpr std::int64_t kReadLimit = 256 << 20;

fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// The real location of an existing file, or none when nothing is there.
std::optional<fs::path> realLocation(const fs::path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return fs::path(resolved);
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    throw Error::io(errno);
}

// Where a new file goes: the path itself, or the place a symbolic link there points to
// when nothing is there yet (a configuration file kept elsewhere and linked in).
fs::path newLocation(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return at;
        }
        std::error_code ec;
        fs::path target = fs::read_symlink(at, ec);
        if (ec) {
            throw Error::io(ec.value());
        }
        at = target.is_absolute() ? target : folderOf(at) / target;
    }
    throw Error::io(ELOOP);
}

// The file an edit reads and replaces.
fs::path location(const fs::path& path) {
    auto real = realLocation(path);
    return real ? *real : newLocation(path);
}

} // namespace

std::optional<std::string> readOptional(const fs::path& path) {
    auto result = platform::RegularFile::load(path, kReadLimit);
    if (!result && result.failure == platform::RegularFile::Failure::missing) {
        return std::nullopt;
    }
    std::string shown = fmt::format("reading {}", store::display(path));
    auto text = errors::context(shown, [&] {
        return store::contents(std::move(result), fmt::format("larger than {} bytes", kReadLimit));
    });
    if (!platform::isValidUtf8(text)) {
        throw errors::utf8ErrorWithContext("stream did not contain valid UTF-8", shown);
    }
    return text;
}

void writeFile(const fs::path& path, std::string_view text, bool existed) {
    writeFile(path, std::span<const std::string_view>(&text, 1), existed);
}

void writeFile(const fs::path& path, std::span<const std::string_view> pieces, bool existed) {
    fs::path target = path;
    mode_t mode = 0644;
    if (!existed) {
        target = newLocation(path);
    } else {
        auto real = realLocation(path);
        if (!real) {
            throw Error::io(ENOENT);
        }
        target = *real;
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) {
            throw Error::io(errno);
        }
        mode = st.st_mode & 07777;
        // The rename would replace a file its owner marked read-only; it says no instead.
        if ((mode & 0222) == 0) {
            throw Error::message(fmt::format("{} is read-only", store::display(path)));
        }
    }
    store::createFolders(folderOf(target));
    try {
        platform::writeFileAtomically(target, pieces, mode);
    } catch (const platform::SystemError& e) {
        if (e.operation() == "rename") {
            throwIo(fmt::format("writing {}", store::display(target)), e.error());
        }
        throw Error::io(e.error());
    }
}

FolderLock lockFolderOf(const fs::path& path, MissingFolder missing) {
    // The link may be changed while we wait; lock again when the real folder moved.
    for (int attempt = 0;; ++attempt) {
        fs::path folder = folderOf(location(path));
        if (missing == MissingFolder::Create) {
            store::createFolders(folder);
        }
        platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) {
            if (errno == ENOENT && missing == MissingFolder::Skip) {
                return FolderLock();
            }
            throw Error::io(errno);
        }
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                throw Error::io(errno);
            }
        }
        if (attempt >= 3 || folderOf(location(path)) == folder) {
            return FolderLock(std::move(fd));
        }
    }
}

} // namespace quillfen::runtimes::edit

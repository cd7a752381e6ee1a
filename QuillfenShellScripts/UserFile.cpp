/*
 * Reads, backs up, rewrites and deletes a user's text file without losing its earlier bytes. Reads
 * go through loadBytes, which turns failures into a TextRead; callers then pass it on, drop it or
 * throw it as UserFileError. An update reads the text, transforms it, checks for read-only
 * permissions, makes the backup and only then writes or deletes, so a failed backup leaves the
 * file as it was. Changes act on the path with its links resolved, while backups are named after
 * and kept beside the path the user gave.
 */
#include "QuillfenShellScripts/UserFile.hpp"

#include <algorithm>
#include <ctime>
#include <vector>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/MessageError.hpp"
#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;
using quillfen::platform::throwSystemError;
using quillfen::platform::UniqueFd;

namespace quillfen::shell {

namespace {

TextRead::Problem problemOf(platform::RegularFile::Failure failure) {
    switch (failure) {
    case platform::RegularFile::Failure::missing:
        return TextRead::Problem::missing;
    case platform::RegularFile::Failure::notRegular:
        return TextRead::Problem::notRegular;
    case platform::RegularFile::Failure::tooLarge:
        return TextRead::Problem::tooLarge;
    case platform::RegularFile::Failure::unreadable:
        break;
    }
    return TextRead::Problem::unreadable;
}

// The file's bytes, never blocking on a FIFO or device nor reading past the limit.
TextRead loadBytes(const fs::path& path) {
    platform::RegularFile::Result loaded = platform::RegularFile::load(path, UserFile::sizeLimit);
    if (!loaded) {
        return {.text = {},
                .problem = problemOf(loaded.failure),
                .error = loaded.error,
                .reason = loaded.reason(UserFile::sizeLimit)};
    }
    return {.text = std::move(loaded.contents->data), .problem = TextRead::Problem::none, .error = 0, .reason = {}};
}

// The errno that stands for a problem where the system gave none.
int errorOf(const TextRead& read) {
    switch (read.problem) {
    case TextRead::Problem::notUtf8:
        return EILSEQ;
    case TextRead::Problem::tooLarge:
        return EFBIG;
    case TextRead::Problem::notRegular:
        return EINVAL;
    default:
        return read.error;
    }
}

// The backups beside the file, oldest first: by stamp, then by the "-2", "-3", ... of
// backups made within one second. A link planted at a backup's name is no backup.
std::vector<fs::path> backupsOf(const fs::path& url) {
    // Names are compared as plain text, so only this file's own backups match, not those of a
    // neighbour with another name.
    const std::string prefix = url.filename().string() + ".quillfen-backup-";
    std::vector<std::pair<std::pair<std::string, unsigned long>, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(url.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        // lstat looks at the entry itself, where stat would follow a link and report its target as
        // a regular file.
        if (!name.starts_with(prefix) || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const std::string rest = name.substr(prefix.size());
        // The stamp yyyyMMdd-HHmmss is 8 + 1 + 6 = 15 characters, so a counter's dash is at index
        // 15 and its digits start at 16. For "20240131-235959-12" the number is 12. It is compared
        // as a number because as text "12" would sort before "2". A backup without a counter, or
        // with one that does not parse, counts as 1 and so comes before "-2".
        const std::string stamp = rest.substr(0, 15);
        unsigned long number = 1;
        if (rest.size() > 16 && rest[15] == '-') {
            try {
                number = std::stoul(rest.substr(16));
            } catch (...) {
            }
        }
        found.push_back({{stamp, number}, it->path()});
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> result;
    for (auto& entry : found) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

// An earlier backup of the file (beside the path) that holds exactly these bytes.
std::optional<fs::path> identicalBackup(const fs::path& url, std::string_view data) {
    for (const fs::path& candidate : backupsOf(url)) {
        std::error_code ec;
        // Comparing sizes first avoids reading backups that cannot match. A backup that cannot be
        // measured or read is skipped, which at worst costs one more copy.
        if (fs::file_size(candidate, ec) != data.size() || ec) {
            continue;
        }
        TextRead read = loadBytes(candidate);
        if (read.ok() && read.text == data) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Rewrites the file's own bytes, so every hard link to it sees the new text; a rename
// would give this name a new file and leave its twins with the old one.
void writeInPlace(const fs::path& real, std::string_view text) {
    // Opened without O_TRUNC, so the old bytes are not dropped before the new ones are written.
    // O_NOFOLLOW makes the open fail if the last part of the resolved path has become a link.
    UniqueFd fd(::open(real.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        throwSystemError("open", real.string());
    }
    if (!platform::writeAll(fd.get(), text)) {
        throwSystemError("write", real.string());
    }
    // Cuts off what is left of a longer old text: 60 bytes written over 100 would otherwise keep
    // the last 40 old ones.
    if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0) {
        throwSystemError("truncate", real.string());
    }
    if (::fsync(fd.get()) != 0) {
        throwSystemError("fsync", real.string());
    }
}

} // namespace

// Does no UTF-8 check, unlike UserFile::read, so backUp can copy a file of any encoding byte for
// byte.
std::string readFileBytes(const fs::path& path) {
    TextRead read = loadBytes(path);
    if (!read.ok()) {
        throw UserFileError(path, read);
    }
    return std::move(read.text);
}

mode_t defaultFileMode() {
    // umask() can only be read by setting it, which races with other threads;
    // /proc reports it without a change.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            try {
                // The value is octal: a umask of 0022 gives 0666 & ~0022 = 0644.
                return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
            } catch (...) {
                break;
            }
        }
    }
    // Reached when /proc cannot be read or its Umask line is absent or does not parse.
    return 0644;
}

bool UserFile::exists() const {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(url_.c_str(), &st) == 0;
}

UserFileError::UserFileError(const fs::path& path, const TextRead& read)
    : platform::SystemError("read", path.string(), errorOf(read)), problem_(read.problem),
      message_("read " + path.string() + ": " + read.reason) {}

TextRead UserFile::read() const {
    TextRead result = loadBytes(url_);
    if (result.ok() && !platform::isValidUtf8(result.text)) {
        return {.text = {}, .problem = TextRead::Problem::notUtf8, .error = 0, .reason = "not UTF-8 text"};
    }
    return result;
}

std::optional<std::string> UserFile::text() const {
    TextRead result = read();
    if (!result.ok()) {
        return std::nullopt;
    }
    return std::move(result.text);
}

std::string UserFile::textOrEmpty() const {
    TextRead result = read();
    // Only a missing file may pass for empty. If an unreadable one did, an update would build its
    // new text from nothing and replace the real content.
    if (result.problem == TextRead::Problem::missing) {
        return {};
    }
    if (!result.ok()) {
        throw UserFileError(url_, result);
    }
    return std::move(result.text);
}

std::string UserFile::backupStamp(Date date) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

fs::path UserFile::backUp(Date date) const {
    const std::string base = url_.native() + ".quillfen-backup-" + backupStamp(date);
    fs::path real = resolveLinks(url_);
    std::string data = readFileBytes(real);
    struct stat st {};
    // If the mode cannot be read, the copy stays private to its owner.
    mode_t mode = ::stat(real.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    // The same bytes backed up before (install, uninstall, install again) need no second copy.
    if (auto earlier = identicalBackup(url_, data)) {
        return *earlier;
    }

    // O_EXCL claims a free name, so no earlier backup is ever replaced.
    for (int n = 1; n < 10000; ++n) {
        fs::path candidate = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // Created as 0600 so that nobody else can read a half-written copy. The real mode is set
        // by fchmod after the bytes are in, which also keeps the umask from removing bits.
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            throwSystemError("create", candidate.string());
        }
        // A backup that could not be written whole (a full disk) is no backup: it goes.
        const auto fail = [&](const char* operation) {
            // Saved first because unlink may overwrite errno, and the error thrown must be that of
            // the failed step.
            const int error = errno;
            ::unlink(candidate.c_str());
            throwSystemError(operation, candidate.string(), error);
        };
        if (!platform::writeAll(fd.get(), data)) {
            fail("write");
        }
        if (::fchmod(fd.get(), mode) != 0) {
            fail("chmod");
        }
        if (::fsync(fd.get()) != 0) {
            fail("fsync");
        }
        return candidate;
    }
    // All 9999 names for this second, the plain one and "-2" to "-9999", are taken.
    throwSystemError("create", base, EEXIST);
}

std::vector<fs::path> UserFile::backups() const { return backupsOf(url_); }

std::optional<fs::path> UserFile::backupHolding(std::string_view bytes) const { return identicalBackup(url_, bytes); }

void UserFile::refuseReadOnly() const {
    struct stat st {};
    // Tests the permission bits rather than access, so the answer is the same for root. Mode 0444
    // has none of the 0222 bits and is refused, while 0644 leaves 0200 and passes. A missing file
    // passes too, so write can create it.
    if (::stat(resolveLinks(url_).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        throw platform::MessageError(url_.string() + " is read-only");
    }
}

void UserFile::write(std::string_view text) const {
    refuseReadOnly();
    fs::path real = resolveLinks(url_);
    if (real.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(real.parent_path(), ec);
        if (ec) {
            throwSystemError("mkdir", real.parent_path().string(), ec.value());
        }
    }
    struct stat st {};
    const bool exists = ::stat(real.c_str(), &st) == 0;
    // More than one link means another name shares these bytes, and an atomic replace would
    // separate the two.
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        writeInPlace(real, text);
        return;
    }
    // The replacement is a new file, so the old permissions, including the setuid, setgid and
    // sticky bits, have to be handed over.
    mode_t mode = exists ? (st.st_mode & 07777) : defaultFileMode();
    platform::writeFileAtomically(real, text, mode);
}

void UserFile::remove() const {
    fs::path real = resolveLinks(url_);
    if (::unlink(real.c_str()) != 0) {
        throwSystemError("remove", real.string());
    }
}

UserFile::Update UserFile::update(Date date, const UpdateRules& rules, const Transform& transform) const {
    const bool existed = exists();
    std::string old;
    // With Missing::leave, a file that is unreadable or not UTF-8 is also left alone without an
    // error, since text() gives nothing for each of these. With Missing::create, the same file
    // throws from textOrEmpty, and only a missing one starts from the empty text.
    if (rules.missing == UpdateRules::Missing::leave) {
        auto current = text();
        if (!current) {
            return Update::unchanged();
        }
        old = std::move(*current);
    } else if (existed) {
        old = textOrEmpty();
    }
    auto updated = transform(old);
    // A transform returns nothing to decline the edit. Equal text stops here too, so repeating an
    // edit that is already in place makes no backup and leaves the file untouched.
    if (!updated || *updated == old) {
        return Update::unchanged();
    }
    // Before the backup: a file the user made read-only is left as it is.
    refuseReadOnly();
    // Deletion needs a file that existed and a rule that calls the new text empty; without an
    // isEmpty rule, even an empty text is written.
    if (existed && rules.isEmpty && rules.isEmpty(*updated)) {
        std::optional<fs::path> backup;
        if (rules.removalBackup == UpdateRules::RemovalBackup::make) {
            backup = backUp(date);
        }
        remove();
        return Update::removed(backup);
    }
    if (existed) {
        // Must come before write: if the backup throws, the user's file has not been changed.
        fs::path backup = backUp(date);
        write(*updated);
        return Update::written(backup);
    }
    write(*updated);
    return Update::written(std::nullopt);
}

} // namespace quillfen::shell

/*
 * Unpacks a tar or zip archive into a folder through libarchive, which is loaded at run time.
 * unpack opens the reader and hands entries one by one to unpackEntry, which turns the stored name
 * into a relative path and then writes a file, link or folder. One UnpackState runs through the
 * whole unpack, so the byte and entry limits count for the archive as a whole. Paths are checked
 * before each write, and checkLinks goes over the finished tree at the end. Errors are thrown, and
 * what was already unpacked stays in the folder.
 */
#include "runtimes/src/archive/Unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Posix.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/SharedLibrary.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimes::archive {

namespace {

// The part of libarchive the unpacker uses, loaded at the first unpack.
struct ArchiveApi {
    // decltype does not evaluate its operand, so libarchive's header supplies the exact signatures
    // without a link-time reference to the functions.
    decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
    decltype(&::archive_entry_hardlink) archive_entry_hardlink = nullptr;
    decltype(&::archive_entry_hardlink_utf8) archive_entry_hardlink_utf8 = nullptr;
    decltype(&::archive_entry_mode) archive_entry_mode = nullptr;
    decltype(&::archive_entry_mtime) archive_entry_mtime = nullptr;
    decltype(&::archive_entry_mtime_is_set) archive_entry_mtime_is_set = nullptr;
    decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8 = nullptr;
    decltype(&::archive_entry_sparse_count) archive_entry_sparse_count = nullptr;
    decltype(&::archive_entry_symlink) archive_entry_symlink = nullptr;
    decltype(&::archive_entry_symlink_utf8) archive_entry_symlink_utf8 = nullptr;
    decltype(&::archive_errno) archive_errno = nullptr;
    decltype(&::archive_error_string) archive_error_string = nullptr;
    decltype(&::archive_read_data) archive_read_data = nullptr;
    decltype(&::archive_read_free) archive_read_free = nullptr;
    decltype(&::archive_read_new) archive_read_new = nullptr;
    decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
    decltype(&::archive_read_open_filename) archive_read_open_filename = nullptr;
    decltype(&::archive_read_support_filter_gzip) archive_read_support_filter_gzip = nullptr;
    decltype(&::archive_read_support_filter_xz) archive_read_support_filter_xz = nullptr;
    decltype(&::archive_read_support_format_gnutar) archive_read_support_format_gnutar = nullptr;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar = nullptr;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable = nullptr;
};

// The table is filled once, on the first call. The library object is static too, so it outlives
// that call and the pointers bound from it stay usable.
const ArchiveApi& lib() {
    static const ArchiveApi api = [] {
        static const SharedLibrary library(QUILLFEN_ARCHIVE_SONAME);
        ArchiveApi a;
        library.bind(a.archive_entry_filetype, "archive_entry_filetype");
        library.bind(a.archive_entry_hardlink, "archive_entry_hardlink");
        library.bind(a.archive_entry_hardlink_utf8, "archive_entry_hardlink_utf8");
        library.bind(a.archive_entry_mode, "archive_entry_mode");
        library.bind(a.archive_entry_mtime, "archive_entry_mtime");
        library.bind(a.archive_entry_mtime_is_set, "archive_entry_mtime_is_set");
        library.bind(a.archive_entry_pathname, "archive_entry_pathname");
        library.bind(a.archive_entry_pathname_utf8, "archive_entry_pathname_utf8");
        library.bind(a.archive_entry_sparse_count, "archive_entry_sparse_count");
        library.bind(a.archive_entry_symlink, "archive_entry_symlink");
        library.bind(a.archive_entry_symlink_utf8, "archive_entry_symlink_utf8");
        library.bind(a.archive_errno, "archive_errno");
        library.bind(a.archive_error_string, "archive_error_string");
        library.bind(a.archive_read_data, "archive_read_data");
        library.bind(a.archive_read_free, "archive_read_free");
        library.bind(a.archive_read_new, "archive_read_new");
        library.bind(a.archive_read_next_header, "archive_read_next_header");
        library.bind(a.archive_read_open_filename, "archive_read_open_filename");
        library.bind(a.archive_read_support_filter_gzip, "archive_read_support_filter_gzip");
        library.bind(a.archive_read_support_filter_xz, "archive_read_support_filter_xz");
        library.bind(a.archive_read_support_format_gnutar, "archive_read_support_format_gnutar");
        library.bind(a.archive_read_support_format_tar, "archive_read_support_format_tar");
        library.bind(a.archive_read_support_format_zip_seekable, "archive_read_support_format_zip_seekable");
        return a;
    }();
    return api;
}


// Serves both as the copy buffer on the stack in writeFile and as the block size for reading the
// archive.
constexpr size_t kCopyBuffer = 8192;

std::string show(const fs::path& path) { return store::display(path); }

[[noreturn]] void fail(std::string text) { throw Error::message(std::move(text)); }

[[noreturn]] void failIo(int errnum) { throw Error::io(errnum); }

// Frees the reader when the handle goes out of scope, also when an entry throws halfway through
// the archive.
struct ArchiveCloser {
    void operator()(struct archive* a) const { lib().archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveCloser>;

[[noreturn]] void readerError(struct archive* a) {
    const char* text = lib().archive_error_string(a);
    int errnum = lib().archive_errno(a);
    // Both branches become a std::string, so the reader's own text is copied before unwinding
    // frees the reader that holds it.
    throw Error::message(text != nullptr ? text : fmt::format("archive reader error {}", errnum));
}

// Splits at slashes and drops empty parts, so "a//b/" gives a and b. The parts are views into
// text, which must stay alive while they are used.
std::vector<std::string_view> components(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // start may equal the size after a trailing slash; substr then gives an empty part, which is
    // dropped.
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        std::string_view part = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!part.empty()) {
            out.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return out;
}

// Every component of inner, after those of outer, is its own: inner lies at or below outer.
bool isInside(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        // Comparing whole components keeps /a/bc from counting as inside /a/b, which a plain text
        // prefix would allow.
        if (i == inner.end() || *o != *i) {
            return false;
        }
    }
    return true;
}

// Resolves path like realpath but stops at the first part that does not exist (or a
// link loop) and gives what was resolved so far: the longest existing prefix.
fs::path resolveExisting(const fs::path& path) {
    std::deque<std::string> todo;
    for (auto part : components(path.native())) {
        todo.emplace_back(part);
    }
    // Resolution starts at the root, so the path is expected to be absolute.
    fs::path current = "/";
    int hops = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // current holds no links at this point, so its textual parent is also its real parent.
            // The parent of "/" is "/" itself.
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            return current;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > 40) {
                return current;
            }
            std::string target(PATH_MAX, '\0');
            ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) {
                return current;
            }
            // readlink writes no terminator and gives the length, so the string is cut to it.
            target.resize(static_cast<size_t>(n));
            auto parts = components(target);
            // Pushing in reverse puts the target's first part at the front, ahead of what was left
            // of the path.
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
                todo.emplace_front(*it);
            }
            // An absolute target starts again from the root. A relative one goes on from current,
            // which is still the folder holding the link.
            if (!target.empty() && target[0] == '/') {
                current = "/";
            }
            continue;
        }
        current = next;
        // Nothing can lie below a file, so the remaining parts cannot be resolved.
        if (!S_ISDIR(st.st_mode) && !todo.empty()) {
            return current;
        }
    }
    return current;
}

// st comes from lstat, so for a link it describes the link and not what it points to.
struct Walked {
    fs::path path;
    struct stat st;
};

// Every entry below folder, folders first listed last pushed; links are not walked into.
template <class Visit>
void walk(const fs::path& top, Visit&& visit) {
    // An explicit stack keeps deeply nested folders from using up the call stack. top itself is
    // not passed to visit.
    std::vector<fs::path> stack{top};
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        FolderHandle dir = openFolder(folder.c_str());
        if (!dir) {
            throw errors::ioErrorWithContext(errno, "reading " + show(folder));
        }
        while (true) {
            // readdir returns null both at the end and on failure; errno tells the two apart only
            // if it was zero before the call.
            errno = 0;
            dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    throw errors::ioErrorWithContext(errno, "reading " + show(folder));
                }
                break;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            Walked item{folder / name, {}};
            if (::lstat(item.path.c_str(), &item.st) != 0) {
                failIo(errno);
            }
            if (S_ISDIR(item.st.st_mode)) {
                stack.push_back(item.path);
            }
            visit(item);
        }
    }
}

void setMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) != 0) {
        failIo(errno);
    }
}

} // namespace

// Turns a stored name into a path relative to the install folder, dropping the first stripLevels
// parts. With one level, "pkg/bin/x" gives "bin/x", while "pkg/" leaves nothing and gives no path.
// Absolute names and names with ".." throw.
std::optional<fs::path> entryPath(std::string_view name, uint64_t stripLevels) {
    auto outside = [&] {
        fail(fmt::format("archive entry {} points outside the install folder", quoted(std::string(name))));
    };
    if (name.starts_with('/')) {
        outside();
    }
    fs::path result;
    uint64_t dropped = 0;
    for (auto part : components(name)) {
        if (part == ".") {
            continue;
        }
        // This comes before the strip count, so ".." is refused even among the parts that would be
        // dropped.
        if (part == "..") {
            outside();
        }
        if (dropped < stripLevels) {
            ++dropped;
            continue;
        }
        result /= part;
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// Makes one folder level, or accepts one that exists; the parent must already be there. lstat
// makes a link to a folder fail here, so an entry cannot write through a link unpacked before it.
void ensureFolder(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return;
        }
        fail(fmt::format("archive writes through {}, which is not a folder", show(path)));
    }
    if (errno != ENOENT) {
        throw errors::ioErrorWithContext(errno, "reading " + show(path));
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        throw errors::ioErrorWithContext(errno, "creating " + show(path));
    }
    // mkdir's mode is reduced by the umask, so the final mode is set separately.
    if (::chmod(path.c_str(), 0755) != 0) {
        failIo(errno);
    }
}

// Creates the folders above the entry one level at a time from dest down, with the link check of
// ensureFolder at each. The last part of the path is left alone, for the caller to create or
// clear.
fs::path preparePath(const fs::path& dest, const fs::path& entry) {
    fs::path current = dest;
    for (const auto& part : entry.parent_path()) {
        current /= part;
        ensureFolder(current);
    }
    return dest / entry;
}

// Makes room for an entry whose path is already taken, so a later entry replaces an earlier one.
// unlink removes just this name: the target of a link stays, and so does a file that has other
// hard links.
void clearPath(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return;
        }
        failIo(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        fail(fmt::format("archive replaces folder {} with a file", show(path)));
    }
    if (::unlink(path.c_str()) != 0) {
        failIo(errno);
    }
}

void writeFile(UnpackState& state, const fs::path& entry, uint32_t mode, std::optional<int64_t> mtime,
                const DataReader& data) {
    fs::path full = preparePath(state.dest, entry);
    clearPath(full);
    // The owner can read and write in any case, and only the owner's execute bit and the read and
    // execute bits of the others are taken over. 04777 becomes 0755 and 0644 stays 0644; setuid
    // and write access for group and others are dropped.
    const mode_t permissions = (mode & 0155) | 0600;
    // O_NOFOLLOW and O_EXCL: nothing may stand at the path, not even a link.
    int raw = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (raw < 0) {
        throw errors::ioErrorWithContext(errno, "creating " + show(full));
    }
    platform::UniqueFd fd(raw);
    // What is left of the archive-wide limit. bytes_written grows only after a file has passed the
    // check below, so it stays within max_bytes and the subtraction does not wrap.
    const uint64_t allowance = state.max_bytes - state.bytes_written;
    uint64_t copied = 0;
    char buffer[kCopyBuffer];
    while (copied <= allowance) {
        // One byte more than allowed is asked for, to tell a file that just fits from one that is
        // too long. With 10 bytes left and 10 copied, room is 1: reading 0 bytes means it fits,
        // and reading 1 makes copied 11 and fails.
        uint64_t room = allowance - copied + 1;
        size_t n = data(buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, room)));
        if (n == 0) {
            break;
        }
        if (!platform::writeAll(fd.get(), std::string_view(buffer, n))) {
            failIo(errno);
        }
        copied += n;
    }
    if (copied > allowance) {
        fail(fmt::format("archive unpacks to more than {} MiB", state.max_bytes / 1048576));
    }
    state.bytes_written += copied;
    // open applied the umask to the mode; this sets the exact bits.
    setMode(fd.get(), permissions);
    // The time is set after the last write, since writing would change it again. UTIME_OMIT leaves
    // the access time as it is.
    if (mtime) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(*mtime);
        times[1].tv_nsec = 0;
        if (::futimens(fd.get(), times) != 0) {
            failIo(errno);
        }
    }
}

void makeSymlink(const fs::path& dest, const fs::path& entry, std::string_view target) {
    std::string rel = show(entry);
    // symlink takes a C string, so a target with a NUL inside would be cut there without notice.
    if (target.empty() || target.find('\0') != std::string_view::npos) {
        fail(fmt::format("archive symlink {} has an empty or invalid target", rel));
    }
    if (target.starts_with('/')) {
        fail(fmt::format("archive symlink {} -> {} is absolute", rel, target));
    }
    // depth is how many folders below dest the target has reached, counted from the link's own
    // folder. For bin/a, "../lib/x" goes 1, 0, 1, 2 and passes, while "../../x" is refused at the
    // second "..". This looks at the text alone; checkLinks later follows the real links.
    size_t depth = 0;
    for ([[maybe_unused]] const auto& part : entry.parent_path()) {
        ++depth;
    }
    for (auto part : components(target)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (depth == 0) {
                fail(fmt::format("archive symlink {} -> {} leaves the install folder", rel, target));
            }
            --depth;
        } else {
            ++depth;
        }
    }
    fs::path full = preparePath(dest, entry);
    clearPath(full);
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) {
        throw errors::ioErrorWithContext(errno, "linking " + show(full));
    }
}

void makeHardLink(UnpackState& state, const fs::path& entry, std::string_view linkName) {
    // The target is named as the archive stores it, so it needs the same stripping as entry names
    // to match the unpacked file.
    std::optional<fs::path> target = entryPath(linkName, state.stripLevels);
    std::string rel = show(entry);
    if (!target) {
        fail(fmt::format("archive hard link {} has no target inside", rel));
    }
    auto noFile = [&] { fail(fmt::format("archive hard link {} -> {} names no unpacked file", rel, linkName)); };
    fs::path current = state.dest;
    size_t count = 0;
    size_t total = 0;
    for ([[maybe_unused]] const auto& part : *target) {
        ++total;
    }
    // lstat on each part refuses a link anywhere along the way: the parts before the last must be
    // real folders and the last a regular file. The target must therefore have been unpacked
    // before this entry.
    for (const auto& part : *target) {
        current /= part;
        ++count;
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            noFile();
        }
        bool last = count == total;
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) {
            noFile();
        }
    }
    fs::path full = preparePath(state.dest, entry);
    clearPath(full);
    if (::linkat(AT_FDCWD, current.c_str(), AT_FDCWD, full.c_str(), 0) != 0) {
        throw errors::ioErrorWithContext(errno, "linking " + show(full));
    }
}

// Checks the finished tree in two passes: first that symbolic links resolve inside it, then that
// its files have no hard links elsewhere. It must run after the last entry, because later entries
// can change where a link leads.
void checkLinks(const fs::path& dest) {
    char* resolved = ::realpath(dest.c_str(), nullptr);
    if (resolved == nullptr) {
        failIo(errno);
    }
    // dest may itself be reached through links, so resolved paths have to be compared with its
    // resolved form.
    fs::path root = resolved;
    ::free(resolved);

    walk(dest, [&](const Walked& item) {
        if (!S_ISLNK(item.st.st_mode)) {
            return;
        }
        // This catches what the textual check in makeSymlink cannot see. If a/s points to "..", a
        // link a/u to "s/../x" looks harmless by its depth, but s resolves to the root and the
        // next ".." leaves it. For a dangling link, the part that does exist must lie inside.
        fs::path real = resolveExisting(fs::path(root) / item.path.lexically_relative(dest));
        if (!isInside(root, real)) {
            fail(fmt::format("archive symlink {} leads outside the install folder", show(item.path)));
        }
    });

    // met counts the names of one file found in the tree, links is the count the file system
    // reports, and first is a path for the error message.
    struct Seen {
        uint64_t met = 0;
        nlink_t links = 0;
        fs::path first;
    };
    // Device and inode together identify a file, whatever name it was met under.
    std::map<std::pair<dev_t, ino_t>, Seen> shared;
    walk(dest, [&](const Walked& item) {
        if (!S_ISREG(item.st.st_mode) || item.st.st_nlink < 2) {
            return;
        }
        auto& seen = shared[{item.st.st_dev, item.st.st_ino}];
        if (seen.met++ == 0) {
            seen.links = item.st.st_nlink;
            seen.first = item.path;
        }
    });
    for (const auto& [key, seen] : shared) {
        // A file with 3 links of which 2 were met has a name somewhere outside the tree.
        if (seen.met < seen.links) {
            fail(fmt::format("archive file {} is hard-linked outside the install folder", show(seen.first)));
        }
    }
}

namespace {

// Wraps the reader as a data source for the current entry: it gives the bytes read, or 0 at the
// end of the entry's data. ARCHIVE_RETRY is tried again and other negative codes throw. The
// function holds a bare pointer, so it must not outlive the reader.
DataReader readerOf(struct archive* a) {
    return [a](char* buffer, size_t size) -> size_t {
        while (true) {
            la_ssize_t n = lib().archive_read_data(a, buffer, size);
            if (n >= 0) {
                return static_cast<size_t>(n);
            }
            if (n == ARCHIVE_RETRY) {
                continue;
            }
            readerError(a);
        }
    };
}

// Called before an entry is looked at, so entries that are skipped later count towards the limit
// too.
void countEntry(UnpackState& state) {
    if (++state.entriesSeen > state.max_entries) {
        fail(fmt::format("archive has more than {} entries", state.max_entries));
    }
}

// The entry's name as stored; libarchive gives the raw bytes, or UTF-8 from pax headers.
std::string entryName(struct archive_entry* entry) {
    if (const char* raw = lib().archive_entry_pathname(entry)) {
        return raw;
    }
    if (const char* utf8 = lib().archive_entry_pathname_utf8(entry)) {
        return utf8;
    }
    // An empty name yields no path in entryPath, so such an entry is skipped.
    return {};
}

// Tries the raw bytes first and then the UTF-8 form, as entryName does; no value means that
// libarchive gave neither.
std::optional<std::string> linkText(struct archive_entry* entry, bool hard) {
    const char* raw = hard ? lib().archive_entry_hardlink(entry) : lib().archive_entry_symlink(entry);
    if (raw == nullptr) {
        raw = hard ? lib().archive_entry_hardlink_utf8(entry) : lib().archive_entry_symlink_utf8(entry);
    }
    if (raw == nullptr) {
        return std::nullopt;
    }
    return std::string(raw);
}

std::string linkTarget(struct archive_entry* entry, bool hard) {
    auto text = linkText(entry, hard);
    if (!text) {
        fail("link without a target");
    }
    // Link targets are not repaired, not even in a zip: a changed target would point to another
    // name.
    if (!platform::isValidUtf8(*text)) {
        throw Error::utf8("invalid utf-8 sequence in a link name");
    }
    return *text;
}

void unpackEntry(UnpackState& state, struct archive* a, struct archive_entry* entry, bool zip) {
    countEntry(state);
    std::string name = entryName(entry);
    if (!platform::isValidUtf8(name)) {
        if (zip) {
            // Two different broken names can become the same after repair; the later entry then
            // replaces the earlier file.
            name = platform::repairUtf8(name);
        } else {
            throw errors::utf8ErrorWithContext("invalid utf-8 sequence", "archive entry name is not UTF-8");
        }
    }
    std::optional<fs::path> rel = entryPath(name, state.stripLevels);
    if (!rel) {
        // The unread data needs no handling, since reading the next header skips it.
        return;
    }
    // Hard links are handled before the switch, which goes by file type alone and would not tell
    // them apart.
    if (!zip && lib().archive_entry_hardlink(entry) != nullptr) {
        makeHardLink(state, *rel, linkTarget(entry, true));
        return;
    }
    switch (lib().archive_entry_filetype(entry)) {
    case AE_IFREG: {
        if (lib().archive_entry_sparse_count(entry) > 0) {
            return; // sparse files are not unpacked
        }
        std::optional<int64_t> mtime;
        // Zip entries pass no time, so their files keep the time of unpacking.
        if (!zip && lib().archive_entry_mtime_is_set(entry)) {
            mtime = lib().archive_entry_mtime(entry);
        }
        writeFile(state, *rel, static_cast<uint32_t>(lib().archive_entry_mode(entry)), mtime, readerOf(a));
        return;
    }
    case AE_IFLNK: makeSymlink(state.dest, *rel, linkTarget(entry, false)); return;
    // preparePath makes the folders above and ensureFolder the last one. A folder that already
    // exists is accepted, so listing it twice does no harm.
    case AE_IFDIR: ensureFolder(preparePath(state.dest, *rel)); return;
    default: return; // devices, FIFOs and the like produce nothing
    }
}

} // namespace

void unpack(const fs::path& archivePath, ArchiveFormat format, const fs::path& dest, uint64_t stripLevels,
            uint64_t cap) {
    UnpackState state{.dest = dest, .stripLevels = stripLevels, .max_bytes = cap};
    ArchiveHandle a(lib().archive_read_new());
    // A format other than the two tar kinds is read as zip.
    const bool zip = format != ArchiveFormat::tar_gz && format != ArchiveFormat::tar_xz;
    if (zip) {
        // A zip keeps its directory at the end of the file, which the seekable reader uses.
        lib().archive_read_support_format_zip_seekable(a.get());
    } else {
        lib().archive_read_support_format_tar(a.get());
        lib().archive_read_support_format_gnutar(a.get());
        if (format == ArchiveFormat::tar_gz) {
            lib().archive_read_support_filter_gzip(a.get());
        } else {
            lib().archive_read_support_filter_xz(a.get());
        }
    }
    if (lib().archive_read_open_filename(a.get(), archivePath.c_str(), kCopyBuffer) != ARCHIVE_OK) {
        // A system errno (file missing, unreadable) is the I/O error; libarchive's own
        // format codes (84 and above on Linux) are reader errors.
        int errnum = lib().archive_errno(a.get());
        if (errnum == ENOENT || errnum == EACCES || errnum == EISDIR || errnum == EIO) {
            throw errors::ioErrorWithContext(errnum, "reading " + show(archivePath));
        }
        readerError(a.get());
    }
    while (true) {
        struct archive_entry* entry = nullptr;
        int rc = lib().archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) {
            break;
        }
        if (rc == ARCHIVE_RETRY) {
            continue;
        }
        // libarchive's codes are negative and lower means worse: ARCHIVE_WARN still delivers a
        // usable entry, while anything below it ends the unpack.
        if (rc < ARCHIVE_WARN) {
            readerError(a.get());
        }
        unpackEntry(state, a.get(), entry, zip);
    }
    checkLinks(dest);
}

} // namespace quillfen::runtimes::archive

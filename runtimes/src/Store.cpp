/*
 * Keeps installed tools as folders root/tool/version; a folder counts as installed once it holds a
 * regular manifest file. An install is prepared in a staging folder, given its manifest and
 * renamed into place, while an uninstall renames the folder away before deleting it, so its name
 * does not show a half-done version. relink rebuilds relative links such as 3.11 -> ./3.11.4 from
 * the installed folders and their manifests' aliases, and resolveInstalled follows them. Processes
 * take turns through flock on each tool's .lock file; commitInstall, uninstall and relink do not
 * take that lock themselves.
 */
#include "runtimes/src/Store.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/Out.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::store {

namespace {

// One entry of a folder listing: its name and, when known without a stat, its type.
struct Entry {
    std::string name;
    // A DT_* value from readdir. It can be DT_UNKNOWN, as some filesystems do not report types,
    // and entry_type then asks lstat.
    unsigned char type;
};

enum class ListFailure { Throw, EmptyWhenMissing, Empty };

// Lists a folder; throws the I/O error under "listing <folder>", unless asked to list a
// missing folder, or any folder that cannot be read, as empty.
std::vector<Entry> listFolder(const fs::path& folder, ListFailure onFailure = ListFailure::Throw) {
    FolderHandle dir = openFolder(folder.c_str());
    if (!dir) {
        // EmptyWhenMissing forgives ENOENT alone, so a folder that exists but may not be opened is
        // still reported and not mistaken for one without entries.
        if (onFailure == ListFailure::Empty || (onFailure == ListFailure::EmptyWhenMissing && errno == ENOENT)) {
            return {};
        }
        throwIo(fmt::format("listing {}", display(folder)), errno);
    }
    std::vector<Entry> entries;
    while (true) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Clearing it before each call is what tells the two apart.
        errno = 0;
        dirent* d = ::readdir(dir.get());
        if (d == nullptr) {
            if (errno != 0 && onFailure != ListFailure::Empty) {
                throwIo(fmt::format("listing {}", display(folder)), errno);
            }
            // With Empty, a read that fails midway drops the entries gathered so far, so the
            // caller gets a whole listing or none, not a part.
            return errno != 0 ? std::vector<Entry>{} : entries;
        }
        std::string_view name = d->d_name;
        if (name != "." && name != "..") {
            entries.push_back({std::string(name), d->d_type});
        }
    }
}

// The entry's type without following links: S_IFDIR, S_IFLNK, ...
mode_t entry_type(const fs::path& path, const Entry& entry) {
    switch (entry.type) {
    case DT_DIR: return S_IFDIR;
    case DT_LNK: return S_IFLNK;
    case DT_REG: return S_IFREG;
    default: break;
    }
    // Reached for DT_UNKNOWN and for rarer types such as sockets. lstat keeps a link a link, and
    // an entry that vanished since the listing throws.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throwIo(fmt::format("looking at {}", display(path)), errno);
    }
    return st.st_mode & S_IFMT;
}

// Follows links, and counts every stat failure as no: a missing file, a dangling link and an
// unreadable parent all give false.
bool isRegularFollowing(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the link's raw text, or nothing when the path is missing or is not a link. Callers use
// the empty result as their "not a link" test.
std::optional<std::string> readLink(const fs::path& path) {
    std::string buf(256, '\0');
    while (true) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) {
            return std::nullopt;
        }
        // readlink cuts long targets silently and adds no terminator, so a completely full buffer
        // may be a cut one. A target of exactly 256 bytes is read again with 512.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// After a rename the folder entry must reach the disk as well.
void syncFolder(const fs::path& folder) {
    errors::fromPlatform([&] { platform::syncDirectory(folder); });
}

// Create makes the folder before opening the lock. Skip leaves a missing folder missing and
// reports it as an empty optional, which Create does not return.
enum class FolderMissing { Create, Skip };

// Opens <folder>/<name> for the flock, never through a link and never blocking on
// a FIFO or device planted there; only a regular file is accepted.
std::optional<platform::UniqueFd> openLockIn(const fs::path& folder, std::string_view name, FolderMissing missing) {
    if (missing == FolderMissing::Create) {
        errors::context(fmt::format("creating {}", display(folder)), [&] { createFolders(folder); });
    }
    fs::path path = folder / name;
    // O_NOFOLLOW refuses a link as the last part of the path, O_NONBLOCK keeps a FIFO from
    // stalling the open, and O_CLOEXEC keeps the lock from passing to programs started later.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
        // Saved at once, because the lstat and access calls below can overwrite errno before the
        // open's own error is reported.
        int err = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            // Only a missing folder is skipped. If the folder exists, ENOENT has some other cause
            // and is thrown.
            if (missing == FolderMissing::Skip && err == ENOENT && ::access(folder.c_str(), F_OK) != 0) {
                return std::nullopt;
            }
            throwIo(fmt::format("opening {}", display(path)), err);
        }
        // There but refused by the open: a link (O_NOFOLLOW), a FIFO without a reader (O_NONBLOCK), a folder.
        if (S_ISLNK(st.st_mode)) {
            throw Error::message(fmt::format("{} is a symlink; not locking through it", display(path)));
        }
        if (!S_ISREG(st.st_mode)) {
            throw Error::message(fmt::format("{} is not a regular file", display(path)));
        }
        throwIo(fmt::format("opening {}", display(path)), err);
    }
    // A successful open does not prove a regular file: a FIFO that has a reader opens for writing.
    // Checking the descriptor examines the very file that will be locked.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throwIo(fmt::format("opening {}", display(path)), errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw Error::message(fmt::format("{} is not a regular file", display(path)));
    }
    return fd;
}

std::optional<platform::UniqueFd> openLockFile(const fs::path& root, std::string_view tool, FolderMissing missing) {
    return openLockIn(root / tool, ".lock", missing);
}

std::string type_name(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    default: return "value";
    }
}

// Words the mismatch from the value found: the number 3.11 where text belongs gives "invalid type:
// floating point `3.11`, expected a string".
[[noreturn]] void invalidType(const nlohmann::json& value, std::string_view expected) {
    throw Error::decode(fmt::format("invalid type: {}, expected {}", type_name(value), expected));
}

// Accepts JSON strings only; numbers and booleans are not converted to text.
std::string stringField(const nlohmann::json& value) {
    if (!value.is_string()) {
        invalidType(value, "a string");
    }
    return value.get<std::string>();
}

// One element that is not a string rejects the whole list. An empty array is accepted and gives an
// empty list.
std::vector<std::string> stringList(const nlohmann::json& value) {
    if (!value.is_array()) {
        invalidType(value, "a sequence");
    }
    std::vector<std::string> out;
    for (const auto& item : value) {
        out.push_back(stringField(item));
    }
    return out;
}

} // namespace

// For messages only: the repaired text may differ from the real file name, so it must not be used
// to open anything.
std::string display(const fs::path& path) { return platform::repairUtf8(path.native()); }

platform::UniqueFd openRegular(const fs::path& path, int extraFlags) {
    return openRegular(AT_FDCWD, path.c_str(), extraFlags);
}

// A relative name is looked up from the folder descriptor; an absolute one ignores it, as openat
// does. The returned descriptor belongs to the caller.
platform::UniqueFd openRegular(int folder, const char* name, int extraFlags) {
    platform::UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | extraFlags));
    if (!fd) {
        throw Error::io(errno);
    }
    // The type is read from the open descriptor and not from the path, so replacing the name after
    // the open cannot change which file was checked.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw Error::io(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw Error::message("not a regular file");
    }
    return fd;
}

// Takes the loaded bytes out of the result, or turns its failure into an Error. The caller
// supplies the tooLarge text because the size limit is the caller's too.
std::string contents(platform::RegularFile::Result result, std::string_view tooLarge) {
    if (result) {
        return std::move(result.contents->data);
    }
    switch (result.failure) {
    case platform::RegularFile::Failure::notRegular: throw Error::message("not a regular file");
    case platform::RegularFile::Failure::tooLarge: throw Error::message(std::string(tooLarge));
    case platform::RegularFile::Failure::missing:
    case platform::RegularFile::Failure::unreadable: break;
    }
    // A missing or unreadable file keeps its own errno. EIO stands in when none was recorded, so
    // the error does not carry the code for success.
    throw Error::io(result.error != 0 ? result.error : EIO);
}

// Returns at most limit bytes and does not say whether more follow; a caller that must notice an
// oversized file has to ask for one byte beyond its maximum. A limit of 0 returns empty text
// without reading.
std::string readUpTo(int fd, size_t limit) {
    std::string data;
    char buf[8192];
    while (data.size() < limit) {
        // The request shrinks near the limit so the result cannot overshoot: with a limit of
        // 10000, a full first read of 8192 leaves at most 1808 for the next.
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - data.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error::io(errno);
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

// Writes the fields in the order assigned here, which ordered_json preserves. Empty aliases are
// left out, and parse reads the absent field back as an empty list.
std::string Manifest::serialize() const {
    nlohmann::ordered_json doc;
    doc["tool"] = tool;
    doc["version"] = version;
    if (!aliases.empty()) {
        doc["aliases"] = aliases;
    }
    doc["url"] = url;
    doc["sha256"] = sha256;
    doc["verified"] = verified;
    doc["installed_at"] = installedAt;
    // The replace handler writes U+FFFD for bytes that are not UTF-8. With the default handler
    // dump would throw a JSON exception, which callers catching Error would miss.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Checks in turn syntax, repeated fields, the outer type and then each field, so the first of
// these to fail decides the message. Unknown fields are ignored.
Manifest Manifest::parse(std::string_view text) {
    std::optional<std::string> duplicate;
    std::set<std::string> seen;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // The JSON library silently keeps the last of two equal keys, so repeats must be caught
        // while parsing. Depth 1 is the outermost object; keys nested deeper are not compared.
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && !duplicate) {
            auto key = parsed.get<std::string>();
            if (!seen.insert(key).second) {
                duplicate = key;
            }
        }
        return true;
    };
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end(), callback);
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // The library's messages start with a tag such as "[json.exception.parse_error.101] "; the
        // text after the first "] " is kept, or everything when there is no tag.
        size_t close = what.find("] ");
        throw Error::decode(close == std::string::npos ? what : what.substr(close + 2));
    }
    if (duplicate) {
        throw Error::decode(fmt::format("duplicate field `{}`", *duplicate));
    }
    if (!doc.is_object()) {
        invalidType(doc, "struct Manifest");
    }
    // Separates an absent field from one of the wrong type: absence throws here, while a field set
    // to null is found and then rejected by the type check.
    auto require = [&](const char* key) -> const nlohmann::json& {
        auto it = doc.find(key);
        if (it == doc.end()) {
            throw Error::decode(fmt::format("missing field `{}`", key));
        }
        return *it;
    };
    Manifest m;
    m.tool = stringField(require("tool"));
    m.version = stringField(require("version"));
    if (auto it = doc.find("aliases"); it != doc.end()) {
        m.aliases = stringList(*it);
    }
    m.url = stringField(require("url"));
    m.sha256 = stringField(require("sha256"));
    m.verified = stringList(require("verified"));
    const auto& at = require("installed_at");
    if (!at.is_number_unsigned()) {
        // The parser stores non-negative integers as unsigned, so -5 arrives signed and fails
        // here, as do fractions. An integer too large for 64 bits is parsed as floating point and
        // is refused as well.
        if (at.is_number_integer() && at.get<int64_t>() >= 0) {
            m.installedAt = at.get<uint64_t>();
        } else {
            invalidType(at, "u64");
        }
    } else {
        m.installedAt = at.get<uint64_t>();
    }
    return m;
}

namespace {

// A variable's value when it is set, not empty and UTF-8.
std::optional<std::string> usable(const platform::UserPaths& paths, std::string_view variable) {
    auto value = paths.variable(variable);
    if (!value || value->empty() || !platform::isValidUtf8(*value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

fs::path xdgDir(const platform::UserPaths& paths, platform::XdgBase base) {
    if (auto folder = paths.xdgBaseUnderHomeVariable(base)) {
        return std::move(*folder);
    }
    throw Error::message("HOME is not set");
}

fs::path root(const platform::UserPaths& paths) {
    // An empty or non-UTF-8 QUILLFEN_RUNTIMES counts as unset and falls through to the data
    // folder. A usable value is taken as written, even when relative.
    if (auto value = usable(paths, "QUILLFEN_RUNTIMES")) {
        return fs::path(*value);
    }
    return xdgDir(paths, platform::XdgBase::data) / "quillfen" / "runtimes";
}

uint64_t unixNow(const platform::Clock& clock) {
    auto since = clock.date().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0, where a plain cast of the negative count would wrap to an
    // enormous time.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

namespace {

ToolLock waitForLock(platform::UniqueFd fd, std::string_view tool) {
    // Tried without blocking first, so the waiting message appears only when the lock is not free
    // at once.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return ToolLock(std::move(fd));
    }
    out::writeStderr(fmt::format("waiting for another quillfen-runtimes working on {}\u2026\n", tool));
    // A signal can interrupt the blocking flock with EINTR, which is no reason to give up. The
    // lock belongs to the open file, so moving the descriptor into ToolLock keeps it held.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw Error::io(errno);
        }
    }
    return ToolLock(std::move(fd));
}

} // namespace

ToolLock lockFile(const fs::path& folder, std::string_view name, std::string_view what) {
    // Dereferencing is valid because Create makes openLockIn return a descriptor or throw.
    return waitForLock(std::move(*openLockIn(folder, name, FolderMissing::Create)), what);
}

ToolLock lockTool(const fs::path& root, std::string_view tool) {
    return waitForLock(std::move(*openLockFile(root, tool, FolderMissing::Create)), tool);
}

// Does not create the tool's folder: without one there is nothing to lock, and the result is
// empty. In an existing folder the .lock file is still created when absent.
std::optional<ToolLock> lockExistingTool(const fs::path& root, std::string_view tool) {
    auto fd = openLockFile(root, tool, FolderMissing::Skip);
    if (!fd) {
        return std::nullopt;
    }
    return waitForLock(std::move(*fd), tool);
}

std::optional<ToolLock> tryLockTool(const fs::path& root, std::string_view tool) {
    auto fd = openLockFile(root, tool, FolderMissing::Create);
    // Does not wait. An empty result normally means another process holds the lock, but other
    // flock failures end here too.
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    return ToolLock(std::move(*fd));
}

void sweepLeftovers(const fs::path& root, std::string_view tool) {
    fs::path folder = root / tool;
    for (const auto& entry : listFolder(folder, ListFailure::Empty)) {
        // These prefixes mark unfinished work: uninstall names its folders .trash-<version>-<pid>,
        // and a stopped process can leave one behind. Since the names of live work look the same,
        // sweeping while another process works on the tool would delete its folder.
        if (!entry.name.starts_with(".tmp-") && !entry.name.starts_with(".trash-")) {
            continue;
        }
        fs::path path = folder / entry.name;
        if (entry_type(path, entry) == S_IFDIR) {
            removeTree(path);
        }
    }
}

// Takes over the staging folder: after an Error it is deleted, after success it has become the
// returned folder. rename cannot cross filesystems, so staging must lie on the same one as root.
fs::path commitInstall(const fs::path& root, std::string_view tool, const fs::path& staging,
                        const Manifest& manifest) {
    auto discardStaging = [&] {
        // A failed clean-up is swallowed so that the Error which stopped the install is the one
        // the caller sees.
        try {
            removeTree(staging);
        } catch (const Error&) {
        }
    };
    try {
        version::validateName(manifest.version);
        // The manifest goes in before the rename because its presence is what marks a version as
        // installed; the folder therefore appears under its final name already complete.
        writeAtomically(staging / kManifestName, manifest.serialize());
        fs::path target = root / tool / manifest.version;
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            // A link the store made for another installed version (a prefix or an alias)
            // gives way to the version of that name; anything else is already there.
            auto link = S_ISLNK(st.st_mode) ? readLink(target) : std::nullopt;
            // Example: 3.11 is a link to ./3.11.4 and a version named exactly 3.11 is being
            // installed. The target differs, is a valid name and has a manifest, so the link is
            // removed. A link failing one of these tests is left alone and the install is refused.
            bool otherVersion = link && link->starts_with("./") && *link != "./" + manifest.version &&
                                version::isValidName(link->substr(2)) &&
                                isRegularFollowing(root / tool / link->substr(2) / kManifestName);
            if (!otherVersion) {
                throw Error::message(fmt::format("{} {} is already installed", tool, manifest.version));
            }
            // The link must go first, since rename cannot put a folder over a link. ENOENT means
            // it is already gone, which is the wanted state.
            if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
                throwIo(fmt::format("removing {}", display(target)), errno);
            }
        }
        if (::rename(staging.c_str(), target.c_str()) != 0) {
            throwIo(fmt::format("moving the install to {}", display(target)), errno);
        }
        syncFolder(target.parent_path());
        return target;
    } catch (const Error&) {
        // If only the sync failed, the rename has already happened: staging no longer exists, this
        // removes nothing, and the version stays in place although the call throws.
        discardStaging();
        throw;
    }
}

// The version is validated before it becomes part of a path. Both reading failures and the size
// limit are reported under the manifest's path; decoding errors come from parse without it.
Manifest readManifest(const fs::path& root, std::string_view tool, std::string_view version) {
    version::validateName(version);
    fs::path path = root / tool / version / kManifestName;
    std::string text = errors::context(fmt::format("reading {}", display(path)), [&] {
        return contents(platform::RegularFile::load(path, kManifestLimit), "the file is larger than 1 MiB");
    });
    return Manifest::parse(text);
}

// Returns versions in ascending order, which wantedLinks relies on. A tool without a folder gives
// an empty list.
std::vector<std::string> installedVersions(const fs::path& root, std::string_view tool) {
    fs::path folder = root / tool;
    auto entries = listFolder(folder, ListFailure::EmptyWhenMissing);
    std::vector<std::string> versions;
    for (const auto& entry : entries) {
        std::string name = platform::repairUtf8(entry.name);
        fs::path path = folder / entry.name;
        // Links are excluded because entry_type does not follow them; otherwise 3.11 -> ./3.11.4
        // would be listed as a version of its own.
        if (entry_type(path, entry) != S_IFDIR || !version::isValidName(name)) {
            continue;
        }
        if (isRegularFollowing(path / kManifestName)) {
            versions.push_back(name);
        }
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const std::string& a, const std::string& b) { return version::compare(a, b) < 0; });
    return versions;
}

namespace {

// The folder's path with every link in it followed. Read from the system's name for an
// open descriptor where it gives one: a single lookup of the path, where realpath makes a
// call for each of its parts (this runs for each pinned tool at every prompt).
std::optional<fs::path> canonicalFolder(const fs::path& path) {
    // O_PATH needs no read permission on the folder itself, and O_DIRECTORY turns anything but a
    // folder, or a link to one, into an empty result.
    platform::UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    char shown[4096];
    const std::string name = "/proc/self/fd/" + std::to_string(fd.get());
    const ssize_t length = ::readlink(name.c_str(), shown, sizeof shown);
    // A length equal to the buffer may be a cut path, so it goes to realpath, as does a failed
    // readlink when /proc is not mounted. The length is passed on because readlink adds no
    // terminator.
    if (length > 0 && static_cast<size_t>(length) < sizeof shown && shown[0] == '/') {
        return fs::path(std::string(shown, static_cast<size_t>(length)));
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    fs::path canonical(resolved);
    ::free(resolved);
    return canonical;
}

} // namespace

// Turns a version, prefix or alias into the real folder: latest may give root/tool/3.12.1. An
// invalid name, a dangling link and a folder without a manifest all give an empty result, not an
// error.
std::optional<fs::path> resolveInstalled(const fs::path& root, std::string_view tool, std::string_view name) {
    if (!version::isValidName(name)) {
        return std::nullopt;
    }
    std::optional<fs::path> found = canonicalFolder(root / tool / name);
    if (!found) {
        return std::nullopt;
    }
    fs::path canonical = std::move(*found);
    // A folder removed since it was opened is named with a mark after it, and has no manifest.
    if (!isRegularFollowing(canonical / kManifestName)) {
        return std::nullopt;
    }
    return canonical;
}

// Computes link name to version without touching the disk. Versions must come in ascending order,
// because later entries overwrite earlier ones and the highest has to win.
std::map<std::string, std::string> wantedLinks(const std::vector<VersionAliases>& versions,
                                                const std::optional<std::string>& globalPin) {
    std::map<std::string, std::string> wanted;
    for (const auto& [v, aliases] : versions) {
        if (!version::isPrerelease(v)) {
            // Each cut before a '.' or '+' is a prefix: 3.11.4 gives 3 and 3.11, and 1.2.3+4 gives
            // 1, 1.2 and 1.2.3. If 3.12.1 follows 3.11.4, it takes over 3 while 3.11 stays.
            for (size_t i = 1; i < v.size(); ++i) {
                if (v[i] == '.' || v[i] == '+') {
                    wanted[v.substr(0, i)] = v;
                }
            }
            wanted["latest"] = v;
        }
        for (const auto& alias : aliases) {
            // An alias written like a plain version stands for that version wherever it
            // is asked for, not for this one.
            if (version::isValidName(alias) && version::isPrerelease(alias)) {
                wanted[alias] = v;
            }
        }
    }
    if (globalPin) {
        const std::string* best = nullptr;
        for (const auto& [v, aliases] : versions) {
            // Picks the highest match by comparison, so this step does not depend on the input
            // order. A pin that matches nothing installed yields no default link.
            if (version::matches(*globalPin, v) && (best == nullptr || version::compare(*best, v) < 0)) {
                best = &v;
            }
        }
        if (best != nullptr) {
            wanted["default"] = *best;
        }
    }
    // The real folder wins over a link of the same name.
    for (const auto& [v, aliases] : versions) {
        // Must come after all insertions: with both 3.11 and 3.11.4 installed, the prefix 3.11 was
        // added above and is dropped here.
        wanted.erase(v);
    }
    return wanted;
}

namespace {

std::vector<VersionAliases> versionsWithAliases(const fs::path& root, std::string_view tool) {
    std::vector<VersionAliases> out;
    for (auto& v : installedVersions(root, tool)) {
        std::vector<std::string> aliases;
        try {
            // Read before the version text is moved into the result below; the order matters, as v
            // would be unspecified afterwards.
            aliases = readManifest(root, tool, v).aliases;
        } catch (const Error&) {
            // An unreadable manifest only loses its aliases.
        }
        out.push_back({.version = std::move(v), .aliases = std::move(aliases)});
    }
    return out;
}

enum class LinkChange { None, Made };

// Puts the link name -> ./version in place by a rename, so readers see the old or the new one.
LinkChange placeLink(const fs::path& folder, const std::string& name, const std::string& v) {
    // The target is relative, so links survive moving the whole store, and its leading "./" is how
    // the other functions recognise links the store made.
    std::string target = "./" + v;
    fs::path linkPath = folder / name;
    if (auto current = readLink(linkPath)) {
        // Leaving a correct link untouched spares a rename and lets relink skip the folder sync
        // when nothing changed.
        if (fs::path(*current) == fs::path(target)) {
            return LinkChange::None;
        }
    } else {
        struct stat st {};
        if (::lstat(linkPath.c_str(), &st) == 0) {
            return LinkChange::None; // a real file or folder wins
        }
    }
    // symlink cannot replace an existing name, so the link is made under a temporary one and
    // renamed over the old. The unlink clears a leftover of the same name, which would otherwise
    // fail with EEXIST.
    fs::path temp = folder / fmt::format(".link-{}-{}", name, ::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
        throwIo(fmt::format("linking {}", display(linkPath)), errno);
    }
    if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throwIo(fmt::format("linking {}", display(linkPath)), err);
    }
    return LinkChange::Made;
}

// Removes the store's own links ("./..." targets) that are no longer wanted.
LinkChange removeStaleLinks(const fs::path& folder, const std::map<std::string, std::string>& wanted) {
    LinkChange change = LinkChange::None;
    for (const auto& entry : listFolder(folder)) {
        fs::path path = folder / entry.name;
        auto target = readLink(path);
        if (!target) {
            continue;
        }
        std::string text = platform::repairUtf8(*target);
        // Other links, such as one with an absolute target, are kept. A .link- temporary left by a
        // stopped process has a "./" target and an unwanted name, so it is removed here as well.
        if (text.size() > 2 && text.starts_with("./") && !wanted.contains(entry.name)) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                throwIo(fmt::format("removing {}", display(path)), errno);
            }
            change = LinkChange::Made;
        }
    }
    return change;
}

} // namespace

bool hasDanglingLink(const fs::path& root, std::string_view tool) {
    fs::path folder = root / tool;
    for (const auto& entry : listFolder(folder, ListFailure::Empty)) {
        fs::path path = folder / entry.name;
        auto target = readLink(path);
        struct stat st {};
        // stat follows the link, so its failure means the version cannot be reached, as when 3.11
        // still points to ./3.11.4 after that folder was removed. An unreadable tool folder gives
        // false.
        if (target && target->size() > 2 && target->starts_with("./") && ::stat(path.c_str(), &st) != 0) {
            return true;
        }
    }
    return false;
}

// Wanted links are placed before stale ones are removed, so a name that stays wanted is replaced
// without a gap. One sync at the end covers all the changes.
void relink(const fs::path& root, std::string_view tool, const std::optional<std::string>& globalPin) {
    fs::path folder = root / tool;
    auto wanted = wantedLinks(versionsWithAliases(root, tool), globalPin);
    LinkChange change = LinkChange::None;
    for (const auto& [name, v] : wanted) {
        if (placeLink(folder, name, v) == LinkChange::Made) {
            change = LinkChange::Made;
        }
    }
    if (removeStaleLinks(folder, wanted) == LinkChange::Made) {
        change = LinkChange::Made;
    }
    if (change == LinkChange::Made) {
        syncFolder(folder);
    }
}

void uninstall(const fs::path& root, std::string_view tool, std::string_view version) {
    version::validateName(version);
    fs::path path = root / tool / version;
    struct stat st {};
    // lstat does not follow links, so asking to uninstall a prefix or alias such as latest is
    // refused and the version behind it stays.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw Error::message(fmt::format("{} {} is not installed", tool, version));
    }
    // Moving the folder aside makes the version disappear in one step; a deletion that then fails
    // or is cut short leaves a .trash- folder for sweepLeftovers. Links to the version dangle
    // until relink runs.
    fs::path trash = root / tool / fmt::format(".trash-{}-{}", version, ::getpid());
    if (::rename(path.c_str(), trash.c_str()) != 0) {
        throwIo(fmt::format("moving {} to {}", display(path), display(trash)), errno);
    }
    syncFolder(root / tool);
    removeTree(trash);
}

namespace {

// Gives the owner every permission on each folder of the tree, so that it can be emptied.
void openFolderPermissions(const fs::path& folder) {
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        fs::path current = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            throwIo(fmt::format("removing {}", display(current)), errno);
        }
        // Checked with lstat because chmod follows links and would otherwise change a folder
        // outside the tree.
        if (!S_ISDIR(st.st_mode)) {
            continue;
        }
        // Must precede the listing, which needs read and search permission. Subfolders are queued
        // afterwards, so each parent is opened before its children are looked at.
        if (::chmod(current.c_str(), 0700) != 0) {
            throwIo(fmt::format("removing {}", display(current)), errno);
        }
        for (const auto& entry : listFolder(current)) {
            fs::path child = current / entry.name;
            if (entry_type(child, entry) == S_IFDIR) {
                stack.push_back(child);
            }
        }
    }
}

} // namespace

void createFolders(const fs::path& folder) {
    errors::fromPlatform([&] { platform::createDirectories(folder, 0777); });
}

// A missing folder is not an error, as remove_all then just removes nothing. After an Error part
// of the tree may already be gone.
void removeTree(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ec) {
        return;
    }
    // Only a permission error can be cured by chmod. A read-only folder inside the tree, for
    // example, blocks deletion of its entries until its mode changes, so the removal is tried once
    // more after that.
    if (ec != std::errc::permission_denied) {
        throwIo(fmt::format("removing {}", display(folder)), ec.value());
    }
    openFolderPermissions(folder);
    fs::remove_all(folder, ec);
    if (ec) {
        throwIo(fmt::format("removing {}", display(folder)), ec.value());
    }
}

std::string randomSuffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (!platform::fillRandom(bytes, sizeof bytes)) {
        // Without kernel randomness fall back to the clock; names are retried on clashes anyway.
        auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    static_cast<uint64_t>(::getpid());
        for (auto& b : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top byte is used because the low bits of such a multiply-and-add generator
            // repeat after short cycles.
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string out;
    for (unsigned char b : bytes) {
        // The array also holds a terminating zero, so the divisor is 62 and not its size of 63. A
        // byte of 200 gives index 14, the letter O.
        out += kAlphabet[b % 62];
    }
    return out;
}

void writeAtomically(const fs::path& target, std::string_view bytes) {
    // Refuses an empty path, the root folder and a path ending in a slash, none of which names a
    // file to write.
    if (!target.has_relative_path() || !target.has_filename()) {
        throw Error::message("no parent folder");
    }
    // The store's folders get 0777 less the umask, not the private 0700 of the platform's writer.
    createFolders(target.parent_path());
    // The file itself is written with mode 0600, unlike the folders above it.
    errors::fromPlatform([&] { platform::writeFileAtomically(target, bytes, 0600); });
}

} // namespace quillfen::runtimes::store

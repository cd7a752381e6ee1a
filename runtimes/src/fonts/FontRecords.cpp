/*
 * Keeps a JSON record of which files were placed for each font name, copies new faces into the
 * fonts folder, and caches the latest Nerd Fonts release. The record is read into a plain map,
 * changed in memory by copyFaces, and reaches the disk only when the caller passes it to
 * writeInstalled. Nothing here takes fonts.lock on the caller's behalf, so the lock must be held
 * from the read to the write, or two processes could drop each other's entries. Release lookups go
 * through the cache first and replace it after a successful fetch.
 */
#include "runtimes/src/fonts/FontRecords.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/InstallCommands.hpp"
#include "runtimes/src/Out.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::fonts {

using nlohmann::json;

namespace {

// In seconds. The test is >=, so at time 10000 a cache stamped 6401 (age 3599) is used and one
// stamped 6400 (age 3600) is stale.
constexpr uint64_t kCacheAge = 3600;
constexpr size_t kRecordLimit = 64ull * 1024 * 1024;

[[noreturn]] void badRecord(std::string_view what) { throw Error::decode(std::string(what)); }

// The reference points into the given object, which must outlive it. A field holding null counts
// as present, so callers still have to check the type.
const json& requireField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        badRecord(fmt::format("missing field `{}`", key));
    }
    return *it;
}

// Both fields are looked up before either type is checked, so a missing field is reported ahead of
// a wrong type. Extra fields are ignored and disappear at the next write, because Entry has no
// place for them.
Entry readEntry(const json& value) {
    if (!value.is_object()) {
        badRecord("invalid type: expected struct Entry");
    }
    const json& release = requireField(value, "release");
    const json& files = requireField(value, "files");
    if (!release.is_string()) {
        badRecord("invalid type for `release`: expected a string");
    }
    if (!files.is_array()) {
        badRecord("invalid type for `files`: expected a sequence");
    }
    Entry entry{.release = release.get<std::string>(), .files = {}};
    for (const auto& file : files) {
        if (!file.is_string()) {
            badRecord("invalid type in `files`: expected a string");
        }
        entry.files.emplace_back(file.get<std::string>());
    }
    return entry;
}

// A recorded path as JSON text; the record holds UTF-8 only.
std::string utf8Path(const fs::path& path) {
    if (!platform::isValidUtf8(path.native())) {
        throw Error::utf8("path contains invalid UTF-8 characters");
    }
    return path.native();
}

// Only a missing file gives nullopt. Other failures go to store::contents, whose size message must
// be kept in step with kRecordLimit.
std::optional<std::string> readWhole(const fs::path& path) {
    auto result = platform::RegularFile::load(path, kRecordLimit);
    if (!result && result.failure == platform::RegularFile::Failure::missing) {
        return std::nullopt;
    }
    return store::contents(std::move(result), "the file is larger than 64 MiB");
}

// lstat does not follow links, so a symlink counts as something there even when its target is
// gone.
bool somethingAt(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The faces are copied through a hidden temporary name, so a reader never sees half a font.
void placeFace(const fs::path& face, const fs::path& folder, const fs::path& destination) {
    const std::string copying = fmt::format("copying {}", store::display(face));
    // O_NOFOLLOW refuses a face that is itself a symlink. O_NONBLOCK keeps the open from waiting
    // on a FIFO without a writer, so that the regular-file check below gets its turn.
    platform::UniqueFd source(::open(face.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!source || ::fstat(source.get(), &st) != 0) {
        throwIo(copying, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throwIo(copying, EINVAL);
    }
    fs::path temporary;
    platform::UniqueFd target;
    while (!target) {
        temporary = folder / (".tmp" + store::randomSuffix());
        // O_EXCL refuses a name already in use, and EEXIST then leads to another try with a new
        // suffix. The temporary lies in the destination folder because rename cannot cross file
        // systems.
        target = platform::UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!target && errno != EEXIST) {
            throw Error::io(errno);
        }
    }
    try {
        std::string bytes = errors::context(copying, [&] { return store::readUpTo(source.get(), SIZE_MAX); });
        // fchmod is not subject to the umask, so the copy ends up with exactly the permission bits
        // of the source. Until then it stays at 0600.
        if (!platform::writeAll(target.get(), bytes) || ::fchmod(target.get(), st.st_mode & 07777) != 0) {
            throwIo(copying, errno);
        }
        int rc = 0;
        // The bytes must be on disk before the rename, or a crash could leave the final name on an
        // empty or partial font.
        while ((rc = ::fsync(target.get())) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            throw Error::io(errno);
        }
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            throwIo(fmt::format("writing {}", store::display(destination)), errno);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// Looks through the entries of all fonts, not just the one being installed. Paths are compared as
// recorded, without resolving links, which works because copyFaces builds its destinations from
// the realpath of the folder.
bool isRecorded(const InstalledFonts& record, const fs::path& destination) {
    for (const auto& [name, entry] : record) {
        for (const auto& file : entry.files) {
            if (file == destination) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

fs::path fontsJsonPath(const platform::UserPaths& paths) {
    return store::xdgDir(paths, platform::XdgBase::data) / "quillfen" / "fonts.json";
}

fs::path fontsDir(const platform::UserPaths& paths) {
    auto value = paths.variable("QUILLFEN_FONTS_DIR");
    // An empty variable counts as unset.
    if (value && !value->empty()) {
        return fs::path(*value);
    }
    return store::xdgDir(paths, platform::XdgBase::data) / "fonts";
}

fs::path releaseCachePath(const platform::UserPaths& paths) {
    return commands::cacheDir(paths) / "fonts" / "release.json";
}

std::string downloadBase() { return providers::githubDownloadBase(kRepoOwner, kRepoName); }

InstalledFonts parseInstalled(std::string_view text) {
    json doc = json_read::parse(text, {2});
    if (!doc.is_object()) {
        badRecord("invalid type: expected struct InstalledFonts");
    }
    InstalledFonts fonts;
    // No "fonts" key means an empty record, but one of the wrong type throws, so a damaged record
    // is not taken for an empty one and then overwritten.
    auto it = doc.find("fonts");
    if (it == doc.end()) {
        return fonts;
    }
    if (!it->is_object()) {
        badRecord("invalid type for `fonts`: expected a map");
    }
    for (const auto& [name, value] : it->items()) {
        fonts[name] = readEntry(value);
    }
    return fonts;
}

// A missing file is the normal state before the first install and reads as an empty record. The
// context covers the parsing too, so a syntax error also names the path.
InstalledFonts readInstalled(const fs::path& path) {
    return errors::context(fmt::format("reading {}", store::display(path)), [&] {
        auto text = readWhole(path);
        return text ? parseInstalled(*text) : InstalledFonts{};
    });
}

// ordered_json keeps keys in the order of insertion; plain json would sort them and put "files"
// before "release".
std::string serializeInstalled(const InstalledFonts& fonts) {
    nlohmann::ordered_json byName = nlohmann::ordered_json::object();
    for (const auto& [name, entry] : fonts) {
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& file : entry.files) {
            files.push_back(utf8Path(file));
        }
        byName[name] = nlohmann::ordered_json{{"release", entry.release}, {"files", std::move(files)}};
    }
    nlohmann::ordered_json doc{{"fonts", std::move(byName)}};
    // The strict handler throws on invalid UTF-8 in a name or release instead of writing altered
    // text. Paths were already checked by utf8Path.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

void writeInstalled(const fs::path& path, const InstalledFonts& fonts) {
    store::writeAtomically(path, serializeInstalled(fonts));
}

FontsLock lock(const fs::path& recordPath) { return store::lockFile(recordPath.parent_path(), "fonts.lock", "fonts"); }

// isRemovable compares parent folders without touching the disk, so it needs the folder in this
// resolved form. The fallback serves a folder that does not exist yet.
fs::path resolvedFontsDir(const fs::path& fontsDir) {
    char buffer[PATH_MAX];
    if (::realpath(fontsDir.c_str(), buffer) != nullptr) {
        return fs::path(buffer);
    }
    return fs::absolute(fontsDir).lexically_normal();
}

// Purely a check of the path text. With the folder /f, /f/a.ttf passes, while /f/sub/a.ttf has
// another parent and /f/../x/a.ttf changes when normalised, so both are refused.
bool isRemovable(const fs::path& recorded, const fs::path& canonicalFontsDir) {
    if (!recorded.is_absolute() || recorded.lexically_normal() != recorded || !recorded.has_filename()) {
        return false;
    }
    const fs::path name = recorded.filename();
    return name != "." && name != ".." && recorded.parent_path() == canonicalFontsDir;
}

void removeFontFile(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw removingError(errno, path);
    }
}

// The entry in the record is replaced only at the very end, so an exception while copying leaves
// the record as it was.
std::vector<fs::path> copyFaces(InstalledFonts& record, const std::string& name, const std::string& release,
                                 const std::vector<fs::path>& faces, const fs::path& fontsDir) {
    errors::context(fmt::format("creating {}", store::display(fontsDir)), [&] { store::createFolders(fontsDir); });
    char buffer[PATH_MAX];
    // realpath needs an existing folder, hence the creation first.
    if (::realpath(fontsDir.c_str(), buffer) == nullptr) {
        throw Error::io(errno);
    }
    const fs::path folder(buffer);
    std::vector<fs::path> written;
    try {
        for (const auto& face : faces) {
            if (!face.has_filename()) {
                throw Error::message("a face without a name");
            }
            fs::path destination = folder / face.filename();
            // Something there that this program did not place belongs to the user.
            if (somethingAt(destination) && !isRecorded(record, destination)) {
                // A skipped face is left out of written and so out of the record, which keeps
                // later clean-ups away from the user's file.
                continue;
            }
            placeFace(face, folder, destination);
            written.push_back(destination);
        }
    } catch (...) {
        // Faces placed now but never recorded would later pass for the user's own files.
        for (const auto& file : written) {
            // A recorded file was there before and is still listed, so it stays even though its
            // content may now be the new one.
            if (!isRecorded(record, file)) {
                ::unlink(file.c_str());
            }
        }
        throw;
    }
    auto old = record.find(name);
    if (old != record.end()) {
        // Drops files the new release no longer brings: with A.ttf and B.ttf recorded and A.ttf
        // and C.ttf written, only B.ttf is removed.
        for (const auto& file : old->second.files) {
            bool kept = std::find(written.begin(), written.end(), file) != written.end();
            if (!kept && isRemovable(file, folder)) {
                removeFontFile(file);
            }
        }
    }
    record[name] = Entry{.release = release, .files = written};
    return written;
}

// An unreadable, malformed or stale cache is treated like a missing one, so the caller simply
// fetches again.
std::optional<GhRelease> cachedRelease(const fs::path& cachePath, uint64_t now) {
    try {
        auto text = readWhole(cachePath);
        if (!text) {
            return std::nullopt;
        }
        json doc = json::parse(*text);
        uint64_t fetchedAt = doc.at("fetched_at").get<uint64_t>();
        const json& release = doc.at("release");
        // A stamp ahead of the clock counts as age 0. Without this the unsigned subtraction would
        // wrap to a huge age.
        uint64_t age = fetchedAt > now ? 0 : now - fetchedAt;
        if (age >= kCacheAge) {
            return std::nullopt;
        }
        return GhRelease::deserialize(release);
    } catch (const Error&) {
    } catch (const json::exception&) {
    }
    return std::nullopt;
}

GhRelease fetchLatestRelease(const HttpClient& client, const fs::path& cachePath, bool refresh, uint64_t now) {
    if (!refresh) {
        if (auto cached = cachedRelease(cachePath, now)) {
            return *cached;
        }
    }
    const std::string url =
        fmt::format("https://{}/repos/{}/{}/releases/latest", client.options().apiHost, kRepoOwner, kRepoName);
    json value = http::getJson(client, url);
    GhRelease release =
        errors::context("reading the Nerd Fonts release", [&] { return GhRelease::deserialize(value); });
    // The cache is written only after the answer deserialized, and it holds the raw JSON, so
    // cachedRelease goes through the same deserialize. A failed write costs no more than another
    // fetch next time.
    try {
        nlohmann::ordered_json cache{{"fetched_at", now}, {"release", value}};
        // Replacing invalid UTF-8 keeps dump from throwing a json exception, which the catch below
        // would not take.
        store::writeAtomically(cachePath, cache.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const Error&) {
    }
    return release;
}

void registerFolder(const fs::path& fontsDir) {
    // fontconfig would notice the folder's new time stamp on its own; fc-cache makes it
    // immediate. The fonts are in place either way, so a failure here is not the install's.
    platform::SubprocessOptions options;
    options.argv = {"fc-cache", fontsDir.native()};
    options.stdoutLimit = 0;
    options.stderrLimit = 0;
    options.deadline = std::chrono::seconds(120);
    try {
        // The result is not looked at, so nothing fc-cache reports through it affects the caller.
        platform::Subprocess::run(options);
    } catch (const platform::SystemError&) {
    }
}

void printJson(const nlohmann::json& value) { out::printJsonLine(value); }

// The error number is passed by value, so building the message cannot disturb it.
Error removingError(int errnum, const fs::path& path) {
    return errors::ioErrorWithContext(errnum, "removing " + store::display(path));
}

} // namespace quillfen::runtimes::fonts

#include "runtimes/src/Pins.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "platform/Strings.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::pins {

namespace {

constexpr size_t kFolderPinLimit = 4096;
constexpr size_t kWriteLimit = 65536;

bool isDigits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// One to three dot-separated digit groups, padded to three; none otherwise.
std::optional<std::string> threeGroups(std::string_view s) {
    std::vector<std::string_view> groups;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        groups.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (groups.size() > 3) {
        return std::nullopt;
    }
    for (auto g : groups) {
        if (!isDigits(g)) {
            return std::nullopt;
        }
    }
    std::string out(s);
    for (size_t i = groups.size(); i < 3; ++i) {
        out += ".0";
    }
    return out;
}

std::optional<std::string_view> xcodeKind(std::string_view word) {
    if (word == "b" || word == "dp" || word == "beta") {
        return "beta";
    }
    if (word == "rc" || word == "gm" || word == "release") {
        return "rc";
    }
    return std::nullopt;
}

// Apple's ways of writing Xcode versions turned into version names; none when unusable.
std::optional<std::string> normalizeXcode(std::string text) {
    if (text.size() >= 6 && platform::lowerAscii(text.substr(0, 6)) == "xcode ") {
        text = std::string(platform::trimmedWhiteSpace(std::string_view(text).substr(6)));
    }
    text = platform::lowerAscii(text);
    if (platform::containsWhiteSpace(text)) {
        auto words = platform::whiteSpaceWords(text);
        auto groups = threeGroups(words[0]);
        if (!groups || words.size() < 2) {
            return std::nullopt;
        }
        auto kind = xcodeKind(words[1]);
        if (!kind) {
            return std::nullopt;
        }
        std::string number = words.size() >= 3 && isDigits(words.back()) ? std::string(words.back()) : "1";
        return fmt::format("{}-{}.{}", *groups, *kind, number);
    }
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return text;
    }
    auto groups = threeGroups(std::string_view(text).substr(0, dash));
    if (!groups) {
        return text;
    }
    std::string_view rest = std::string_view(text).substr(dash + 1);
    size_t digitsStart = rest.size();
    while (digitsStart > 0 && rest[digitsStart - 1] >= '0' && rest[digitsStart - 1] <= '9') {
        --digitsStart;
    }
    if (rest.empty() || digitsStart == 0) {
        return text;
    }
    std::string_view label = rest.substr(0, digitsStart);
    std::string_view digits = rest.substr(digitsStart);
    if (label.ends_with('.')) {
        label.remove_suffix(1);
    }
    auto kind = xcodeKind(label);
    if (!kind) {
        return text;
    }
    return fmt::format("{}-{}.{}", *groups, *kind, digits.empty() ? std::string_view("1") : digits);
}

// The words of a .tool-versions line after its comment is cut.
std::vector<std::string_view> lineWords(std::string_view line) {
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    return platform::whiteSpaceWords(line);
}

std::string_view lineTool(std::string_view firstWord) {
    while (firstWord.ends_with(':')) {
        firstWord.remove_suffix(1);
    }
    return catalogue::canonical_name(firstWord);
}

// The bytes of the byte order marks (U+FEFF) that open a text.
size_t bomLength(std::string_view text) {
    size_t end = 0;
    while (text.substr(end, 3) == "\xEF\xBB\xBF") {
        end += 3;
    }
    return end;
}

std::optional<std::string> envVersion(const platform::UserPaths& paths, std::string_view tool) {
    std::string name = "QUILLFEN_";
    for (char c : tool) {
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name += "_VERSION";
    auto value = paths.variable(name);
    if (!value || !platform::isValidUtf8(*value)) {
        return std::nullopt;
    }
    return normalizeRequest(tool, *value);
}

// The first content line of a tool's own pin file, normalised.
std::optional<std::string> ownPinFileVersion(std::string_view tool, std::string_view text) {
    for (auto line : platform::fileLines(text)) {
        line = platform::trimmedWhiteSpace(line);
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (tool == "xcode") {
            return normalizeRequest(tool, line);
        }
        return normalizeRequest(tool, platform::whiteSpaceWords(line).front());
    }
    return std::nullopt;
}

} // namespace

fs::path globalPinsPath(const platform::UserPaths& paths) {
    return store::xdgDir(paths, platform::XdgBase::config) / "quillfen" / "tool-versions";
}

std::optional<std::string> normalizeRequest(std::string_view tool, std::string_view request) {
    std::string text(platform::trimmedWhiteSpace(request));
    if (tool == "xcode") {
        auto normalized = normalizeXcode(std::move(text));
        if (!normalized) {
            return std::nullopt;
        }
        text = std::move(*normalized);
    }
    if (tool == "ruby" && text.starts_with("ruby-")) {
        text.erase(0, 5);
    } else if (tool == "java" && text.starts_with("temurin-")) {
        text.erase(0, 8);
    } else if (tool == "elixir") {
        size_t otp = text.find("-otp-");
        if (otp != std::string::npos) {
            text.resize(otp);
        }
    }
    if (text.size() >= 2 && text[0] == 'v' && text[1] >= '0' && text[1] <= '9') {
        text.erase(0, 1);
    }
    if (tool == "node" && text != "system") {
        if (text == "lts" || text == "lts/*") {
            text = "lts";
        } else if (text == "node" || text == "stable" || text == "latest") {
            text = "latest";
        } else if (text.starts_with("lts/")) {
            text = "lts-" + platform::lowerAscii(std::string_view(text).substr(4));
        }
    }
    if (!version::isValidName(text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> readPinFile(int folder, const char* name) {
    // Looked at before it is opened: opening a device or a FIFO is not harmless.
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    try {
        auto fd = openRegular(folder, name, O_NONBLOCK);
        auto data = store::readUpTo(fd.get(), kFolderPinLimit);
        // A file longer than the limit may be cut inside a character; the cut one is dropped.
        std::string_view usable = data.size() == kFolderPinLimit ? platform::withoutIncompleteTail(data) : data;
        if (!platform::isValidUtf8(usable)) {
            return std::nullopt;
        }
        return std::string(usable.substr(bomLength(usable)));
    } catch (const Error&) {
        return std::nullopt;
    }
}

ToolVersionsLines toolVersionsLines(std::string_view text) {
    ToolVersionsLines lines;
    for (auto line : platform::fileLines(text)) {
        auto words = lineWords(line);
        if (words.empty()) {
            continue;
        }
        ToolVersionsLine entry{std::string(lineTool(words[0])), {}};
        if (entry.tool == "xcode") {
            for (size_t i = 1; i < words.size(); ++i) {
                if (i > 1) {
                    entry.versionText += ' ';
                }
                entry.versionText += words[i];
            }
        } else if (words.size() >= 2) {
            entry.versionText = words[1];
        }
        lines.push_back(std::move(entry));
    }
    return lines;
}

ToolLine findToolLine(std::string_view tool, const ToolVersionsLines& lines) {
    // The last line naming the tool counts.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->tool != tool) {
            continue;
        }
        if (!line->versionText.empty()) {
            if (auto normalized = normalizeRequest(tool, line->versionText)) {
                return std::move(*normalized);
            }
        }
        return NoUsableVersion{};
    }
    return NotListed{};
}

ToolLine findToolLine(std::string_view tool, std::string_view text) {
    return findToolLine(tool, toolVersionsLines(text));
}

namespace {

// A name in a folder, joined as fs::path joins them.
std::string inFolder(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The folder above, as fs::path's parent_path gives it: "" above a bare name, and the
// root above itself.
std::string_view parentOf(std::string_view dir) {
    const size_t slash = dir.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    const size_t end = dir.find_last_not_of('/', slash);
    if (end == std::string_view::npos) {
        // Under the root, whose slashes count as one.
        return slash + 1 == dir.size() ? dir : dir.substr(0, 1);
    }
    return dir.substr(0, end + 1);
}

// Past one block of entries a listing costs more than asking for the dozen names a walk
// looks for, one by one: ext4 hashes every entry of a folder it lists (a /tmp or a home
// folder of 200 entries costs ten times a folder of three).
constexpr off_t kListedFolderSize = 4096;

// The names in an open folder that can be pin files; none when it cannot be listed in
// full, or is not worth listing. Read straight from the system into a buffer of its own:
// the C library's listing costs another call and a 32 KiB buffer per folder, in a walk of
// every folder up to the root.
PinFiles::Names pinFileNames(const platform::UniqueFd& fd) {
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_size > kListedFolderSize) {
        return std::nullopt;
    }
    PinFiles::Names names{std::in_place};
    alignas(dirent64) char buffer[4096];
    while (true) {
        const ssize_t got = ::getdents64(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return names;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            std::string_view name = entry->d_name;
            // Only names that can be pin files are kept.
            if (name.starts_with('.') && name.size() > 2) {
                names->emplace(name);
            }
            at += entry->d_reclen;
        }
    }
}

} // namespace

const std::optional<std::string>& PinFiles::read(Folder& folder, std::string_view name) {
    static const std::optional<std::string> absent;
    if (!folder.names) {
        folder.fd.reset(::open(folder.path.empty() ? "." : folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.names.emplace(pinFileNames(folder.fd));
        // Kept open only for the files it may hold, which are then read through it rather
        // than through the whole path again; a few dozen at most, so that no walk of a very
        // deep folder runs out of descriptors (past them, files are read by their paths).
        if ((*folder.names && (*folder.names)->empty()) || openFolders_ >= kOpenFolders) {
            folder.fd.reset();
        } else if (folder.fd) {
            ++openFolders_;
        }
    }
    // A folder that cannot be listed, or is not listed for its size, is asked file by file.
    if (*folder.names && !(*folder.names)->contains(name)) {
        return absent;
    }
    auto text = folder.texts.find(name);
    if (text == folder.texts.end()) {
        const std::string key(name);
        auto read = folder.fd ? readPinFile(folder.fd.get(), key.c_str())
                              : readPinFile(AT_FDCWD, inFolder(folder.path, name).c_str());
        text = folder.texts.emplace(key, std::move(read)).first;
    }
    return text->second;
}

const std::optional<ToolVersionsLines>& PinFiles::toolVersions(Folder& folder) {
    if (!folder.toolVersions) {
        const auto& text = read(folder, ".tool-versions");
        folder.toolVersions.emplace(text ? std::optional(toolVersionsLines(*text)) : std::nullopt);
    }
    return *folder.toolVersions;
}

const PinFiles::Global& PinFiles::global() {
    if (!global_) {
        fs::path path = globalPinsPath(paths_);
        auto text = readPinFile(AT_FDCWD, path.c_str());
        global_ = Global{std::move(path), text ? std::optional(toolVersionsLines(*text)) : std::nullopt};
    }
    return *global_;
}

std::vector<PinFiles::Folder>& PinFiles::folders(const fs::path& start) {
    auto chain = chains_.find(start.native());
    if (chain != chains_.end()) {
        return chain->second;
    }
    std::vector<Folder> list;
    std::string_view dir = start.native();
    // A path ending in a separator names the folder before it.
    if (const size_t end = dir.find_last_not_of('/'); end != std::string_view::npos) {
        dir = dir.substr(0, end + 1);
    }
    while (true) {
        list.push_back(Folder{std::string(dir), std::nullopt, {}, std::nullopt, {}});
        if (dir.empty()) {
            break;
        }
        const std::string_view parent = parentOf(dir);
        if (parent == dir) {
            break;
        }
        dir = parent;
    }
    return chains_.emplace(start.native(), std::move(list)).first->second;
}

std::optional<Pin> resolvePin(const platform::UserPaths& paths, std::string_view tool, const fs::path& start) {
    PinFiles files(paths);
    return resolvePin(tool, start, files);
}

std::optional<Pin> resolvePin(std::string_view tool, const fs::path& start, PinFiles& files) {
    if (auto v = envVersion(files.paths(), tool)) {
        return Pin{std::string(tool), *v, "env"};
    }
    const ToolInfo* info = catalogue::toolInfo(tool);
    // Paths are only put together for files that exist: this walk runs for every tool
    // on every prompt.
    for (PinFiles::Folder& folder : files.folders(start)) {
        const std::string& dir = folder.path;
        if (const auto& lines = files.toolVersions(folder)) {
            auto line = findToolLine(tool, *lines);
            if (auto* v = std::get_if<std::string>(&line)) {
                return Pin{std::string(tool), *v, platform::repairUtf8(inFolder(dir, ".tool-versions"))};
            }
        }
        if (info != nullptr) {
            for (auto name : info->pinFiles) {
                if (const auto& text = files.read(folder, name)) {
                    if (auto v = ownPinFileVersion(tool, *text)) {
                        return Pin{std::string(tool), *v, platform::repairUtf8(inFolder(dir, name))};
                    }
                }
            }
        }
    }
    const PinFiles::Global& global = files.global();
    if (global.lines) {
        auto line = findToolLine(tool, *global.lines);
        if (auto* v = std::get_if<std::string>(&line)) {
            return Pin{std::string(tool), *v, store::display(global.path)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> globalPin(const platform::UserPaths& paths, std::string_view tool) {
    // The whole file counts here, but only a regular file of at most 64 KiB is read.
    auto loaded = platform::RegularFile::load(globalPinsPath(paths), kWriteLimit);
    if (!loaded || !platform::isValidUtf8(loaded.contents->data)) {
        return std::nullopt;
    }
    auto line = findToolLine(tool, loaded.contents->data);
    if (auto* v = std::get_if<std::string>(&line); v != nullptr && *v != "system") {
        return *v;
    }
    return std::nullopt;
}

namespace {

// Serialises the read-modify-write of pin files between processes. The file itself is
// replaced by a rename and cannot carry the lock, so the folder holding it does.
platform::UniqueFd lockFolder(const fs::path& folder) {
    std::string shown = store::display(folder);
    errors::context(fmt::format("creating {}", shown), [&] { store::createFolders(folder); });
    platform::UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        throwIo(fmt::format("locking {}", shown), errno);
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throwIo(fmt::format("locking {}", shown), errno);
        }
    }
    return fd;
}

// The pin file's current text, empty when it does not exist; refuses links, special
// files, files over 64 KiB and text that is not UTF-8.
std::string textToRewrite(const fs::path& path) {
    std::string shown = store::display(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            throwIo(fmt::format("reading {}", shown), errno);
        }
        return "";
    }
    if (S_ISLNK(st.st_mode)) {
        throw Error::message(fmt::format("{} is a symlink; not writing through it", shown));
    }
    if (!S_ISREG(st.st_mode)) {
        throw Error::message(fmt::format("{} is not a regular file", shown));
    }
    auto data = errors::context(fmt::format("reading {}", shown), [&] {
        auto fd = openRegular(path, O_NONBLOCK | O_NOFOLLOW);
        return store::readUpTo(fd.get(), kWriteLimit + 1);
    });
    if (data.size() > kWriteLimit) {
        throw Error::message(fmt::format("{} is larger than 64 KiB", shown));
    }
    if (!platform::isValidUtf8(data)) {
        throw errors::utf8ErrorWithContext("stream did not contain valid UTF-8", fmt::format("reading {}", shown));
    }
    return data;
}

// The text with the tool's first line replaced by "<tool> <version>" and its other lines
// dropped, or the line appended. Leading byte order marks stay where they are.
std::string rewrittenText(std::string_view text, std::string_view tool, std::string_view version) {
    size_t bom = bomLength(text);
    std::string pinLine = fmt::format("{} {}\n", tool, version);
    std::string result(text.substr(0, bom));
    bool placed = false;
    for (auto line : platform::fileLines(text.substr(bom))) {
        auto words = lineWords(line);
        if (!words.empty() && lineTool(words[0]) == tool) {
            if (!placed) {
                result += pinLine;
                placed = true;
            }
            continue;
        }
        result += line;
        result += '\n';
    }
    if (!placed) {
        result += pinLine;
    }
    return result;
}

} // namespace

void writePin(const fs::path& path, std::string_view tool, std::string_view version) {
    version::validateName(version);
    platform::UniqueFd folderLock = lockFolder(path.parent_path());
    store::writeAtomically(path, rewrittenText(textToRewrite(path), tool, version));
}

fs::path setGlobal(const platform::UserPaths& paths, std::string_view tool, std::string_view version) {
    fs::path configured = globalPinsPath(paths);
    fs::path target = configured;
    char* resolved = ::realpath(configured.c_str(), nullptr);
    if (resolved != nullptr) {
        target = fs::path(resolved);
        ::free(resolved);
    } else if (errno != ENOENT) {
        throwIo(fmt::format("reading {}", store::display(configured)), errno);
    }
    writePin(target, tool, version);
    return configured;
}

} // namespace quillfen::runtimes::pins

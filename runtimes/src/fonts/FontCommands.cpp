/*
 * Lists the fonts of the latest Nerd Fonts release, installs one, lists the installed ones and
 * removes one. An install runs from release data to a published asset, a download into a temporary
 * folder, a checksum check, unpacking, a choice of faces and a copy into the fonts folder. All
 * four commands read one record of installed fonts. Install and uninstall change it, and they hold
 * a lock from before that read until after the write and the registering of the folder. Each
 * command prints either JSON or plain text, as the reporter says.
 */
#include "runtimes/src/fonts/FontCommands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/InstallCommands.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/archive/Unpack.hpp"
#include "runtimes/src/fonts/FontRecords.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::fonts {

using nlohmann::json;

namespace {

constexpr std::string_view kArchiveExtension = ".tar.xz";
constexpr std::string_view kChecksumList = "SHA-256.txt";
// 1 GiB, 1073741824 bytes. It bounds the font archive only; the checksum list is fetched as text
// without it.
constexpr uint64_t kDownloadCap = 1ull << 30;
constexpr std::string_view kTool = "font";

// Matches on the address as well as the name: the asset's URL has to equal base/tag/name exactly,
// so an entry with the right name that points elsewhere counts as absent. The result points into
// release.assets, so the release must outlive it and its asset list must stay unchanged.
const GhAsset* publishedAsset(const GhRelease& release, std::string_view name) {
    const std::string url = fmt::format("{}/{}/{}", downloadBase(), release.tagName, name);
    for (const auto& asset : release.assets) {
        if (asset.name == name && asset.browserDownloadUrl == url) {
            return &asset;
        }
    }
    return nullptr;
}

// A private folder for one install's download and unpacking, removed whatever happens.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& parent) {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards. The path is made absolute so that it
        // still names the same folder if the working directory changes.
        std::string pattern = (fs::absolute(parent) / "quillfen-font-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throwIo(fmt::format("creating a folder in {}", store::display(parent)), errno);
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The destructor also runs while another error is unwinding, where an escaping exception
        // would end the program. A failed clean-up is therefore dropped and the first error
        // survives.
        try {
            store::removeTree(path_);
        } catch (const Error&) {
        }
    }
    // A copy would have a second destructor remove the same folder, perhaps while the first object
    // is still in use.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

DownloadedFile download(const HttpClient& client, const GhAsset& asset, const fs::path& file, const std::string& name,
                        ProgressReporter& reporter) {
    // Runs on success and on failure alike: it resets the report threshold for the next use of the
    // reporter and ends the progress line, so that later output or an error message starts on a
    // line of its own.
    auto finishProgress = [&] {
        reporter.nextReportAt = 0;
        if (!reporter.json && reporter.showProgress) {
            out::writeStderr("\n");
        }
    };
    try {
        DownloadedFile downloaded = http::downloadToFile(
            client, asset.browserDownloadUrl, file, kDownloadCap, [&](uint64_t done, bool known, uint64_t total) {
                // A total that isn't known is passed on as nullopt rather than as a misleading
                // number.
                out::progress(reporter, kTool, name, done, known ? std::optional<uint64_t>(total) : std::nullopt);
            });
        finishProgress();
        return downloaded;
    } catch (...) {
        finishProgress();
        throw;
    }
}

// Checks the file's hash against two sources. The release's checksum list is required: if it is
// missing as an asset or can't be fetched, the install stops. The digest in the release data is
// optional, but when there is one it must be checked too. No result is returned, so a refusal
// reaches the caller as an exception.
void verify(const HttpClient& client, const GhRelease& release, const GhAsset& asset, const DownloadedFile& file) {
    const GhAsset* list = publishedAsset(release, kChecksumList);
    if (list == nullptr) {
        throw Error::message(fmt::format("Nerd Fonts {} has no SHA-256.txt; refusing to install it", release.tagName));
    }
    auto text = http::getText(client, list->browserDownloadUrl);
    if (!text) {
        throw Error::message(
            fmt::format("Nerd Fonts {} has no published checksums; refusing to install it", release.tagName));
    }
    std::string listed = checksums::findInList(*text, asset.name);
    checksums::compareSha256(file.sha256, listed, kChecksumList);
    if (!asset.digest) {
        return;
    }
    constexpr std::string_view kPrefix = "sha256:";
    // A digest of another kind is an error rather than being skipped, since the hash at hand can't
    // be compared with it.
    if (!asset.digest->starts_with(kPrefix)) {
        throw Error::message(fmt::format("GitHub lists an unknown digest {}", quoted(*asset.digest)));
    }
    std::string digest = asset.digest->substr(kPrefix.size());
    // Lowers ASCII letters only, whatever the locale: "sha256:AB12" has become "ab12" by the time
    // it is compared.
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    checksums::compareSha256(file.sha256, digest, "GitHub's digest");
}

// Divides by 1048576 and keeps one decimal, so 1572864 bytes give "1.5".
std::string mib(uint64_t bytes) { return fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0); }

} // namespace

bool isFontName(std::string_view name) {
    // The empty test must come first, as front() on an empty view is undefined. With no slash in
    // the allowed set and no "..", an accepted name stays a single path component when install
    // joins it to its temporary folder and to the download URL.
    if (name.empty() || name.size() > 100 || name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

std::optional<FontArchive> nextFontArchive(std::span<const GhAsset>& rest, const GhRelease& release) {
    const std::string base = downloadBase();
    while (!rest.empty()) {
        const GhAsset& asset = rest.front();
        // Shrinking the span moves only the view, so the reference to the asset stays valid.
        // Advancing before the tests lets each `continue` go on to the next asset instead of
        // looping on this one.
        rest = rest.subspan(1);
        if (!asset.name.ends_with(kArchiveExtension) || asset.name.size() <= kArchiveExtension.size()) {
            continue;
        }
        // "Hack.tar.xz" has 11 characters and the extension 7, which leaves the first 4, "Hack".
        // The length test above rules out an asset named just ".tar.xz".
        std::string name = asset.name.substr(0, asset.name.size() - kArchiveExtension.size());
        if (!isFontName(name) || !release.hasAsset(base, asset.name)) {
            continue;
        }
        return FontArchive{.name = std::move(name), .size = asset.size};
    }
    return std::nullopt;
}

// Keeps .ttf and .otf files in any letter case, judged by the text after the last dot: "A.b.TTF"
// counts as "ttf". Names without a dot, or whose only dot comes first, such as ".ttf", are passed
// over, as are names that aren't valid UTF-8 and those containing "Propo".
std::optional<Face> nextFontFile(std::span<const fs::path>& rest) {
    while (!rest.empty()) {
        const fs::path& path = rest.front();
        rest = rest.subspan(1);
        const std::string name = path.filename().native();
        if (!platform::isValidUtf8(name)) {
            continue;
        }
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) {
            continue;
        }
        std::string extension = name.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if ((extension != "ttf" && extension != "otf") || name.find("Propo") != std::string::npos) {
            continue;
        }
        return Face{.path = path, .file_name = name};
    }
    return std::nullopt;
}

// Appends to out without clearing it, which lets the recursion share one list. A folder that can't
// be opened at any depth throws, leaving the paths found so far in out.
void collectFiles(const fs::path& folder, std::vector<fs::path>& out) {
    FolderEntries entries(folder);
    if (!entries.is_open()) {
        throw Error::io(errno);
    }
    while (auto entry = entries.next()) {
        if (entry->kind == FolderEntries::Kind::file) {
            out.push_back(std::move(entry->path));
        } else if (entry->kind == FolderEntries::Kind::folder) {
            collectFiles(entry->path, out);
        }
    }
}

std::vector<fs::path> pickFaces(const fs::path& unpacked) {
    std::vector<fs::path> files;
    collectFiles(unpacked, files);
    // The span views files, so that vector must not grow or shrink while the faces are being
    // collected.
    std::span<const fs::path> rest(files);
    std::vector<Face> kept = providers::collect([&] { return nextFontFile(rest); });
    bool anyMono = std::any_of(kept.begin(), kept.end(),
                               [](const Face& face) { return face.file_name.find("NerdFontMono-") != std::string::npos; });
    // The hyphen keeps the two sets apart: "HackNerdFontMono-Regular.ttf" contains "NerdFontMono-"
    // but not "NerdFont-". One Mono face anywhere in the archive is enough to drop the plain ones.
    std::string_view marker = anyMono ? "NerdFontMono-" : "NerdFont-";
    std::vector<fs::path> faces;
    for (const auto& face : kept) {
        if (face.file_name.find(marker) != std::string::npos) {
            faces.push_back(face.path);
        }
    }
    // Folder listings come in no fixed order; sorting makes the result the same on every run.
    std::sort(faces.begin(), faces.end());
    return faces;
}

void list(const platform::UserPaths& paths, const platform::Clock& clock, bool refresh, ProgressReporter& reporter) {
    auto client = HttpClient::create(paths);
    GhRelease release = fetchLatestRelease(*client, releaseCachePath(paths), refresh, store::unixNow(clock));
    InstalledFonts record = readInstalled(fontsJsonPath(paths));
    std::span<const GhAsset> rest(release.assets);
    std::vector<FontArchive> archives = providers::collect([&] { return nextFontArchive(rest, release); });
    // Orders by name in byte order, so capitals come before small letters, then by size for equal
    // names.
    std::stable_sort(archives.begin(), archives.end(), [](const FontArchive& a, const FontArchive& b) {
        return a.name != b.name ? a.name < b.name : a.size < b.size;
    });
    if (reporter.json) {
        json fonts = json::array();
        for (const auto& archive : archives) {
            fonts.push_back({{"installed", record.contains(archive.name)}, {"name", archive.name}, {"size", archive.size}});
        }
        printJson(json{{"fonts", std::move(fonts)}, {"release", release.tagName}});
        return;
    }
    std::string text;
    for (const auto& archive : archives) {
        text += fmt::format("{}  {} MiB{}\n", archive.name, mib(archive.size),
                            record.contains(archive.name) ? " (installed)" : "");
    }
    out::writeStdout(text);
}

void install(const platform::UserPaths& paths, const platform::Clock& clock, const std::string& name,
             ProgressReporter& reporter) {
    // Checked before any network access, because the name becomes part of a URL and of a file path
    // below.
    if (!isFontName(name)) {
        throw Error::message(fmt::format("{} is not a Nerd Fonts name", quoted(name)));
    }
    auto client = HttpClient::create(paths);
    GhRelease release = fetchLatestRelease(*client, releaseCachePath(paths), false, store::unixNow(clock));
    const std::string archiveName = name + std::string(kArchiveExtension);
    const GhAsset* asset = publishedAsset(release, archiveName);
    if (asset == nullptr) {
        throw Error::message(
            fmt::format("Nerd Fonts {} has no font {} (see `font list`)", release.tagName, quoted(name)));
    }
    // Has to live until the faces are copied, since their paths lie inside it. It is removed on
    // every return or throw from here on.
    TemporaryFolder temporary(paths.temporaryDirectory());
    const fs::path archive = temporary.path() / archiveName;

    out::step(reporter.json, kTool, name, "downloading", asset->browserDownloadUrl);
    DownloadedFile file = download(*client, *asset, archive, name, reporter);
    // Must come before unpacking, so that an archive failing the check is never opened.
    verify(*client, release, *asset, file);

    out::step(reporter.json, kTool, name, "unpacking", "");
    const fs::path unpacked = temporary.path() / "unpacked";
    if (::mkdir(unpacked.c_str(), 0777) != 0) {
        throw Error::io(errno);
    }
    archive::unpack(archive, ArchiveFormat::tar_xz, unpacked, 0, commands::unpackCap(file.size));
    std::vector<fs::path> faces = pickFaces(unpacked);
    if (faces.empty()) {
        throw Error::message(fmt::format("{} holds no Nerd Font faces", archiveName));
    }

    // The qualified call is needed: the variable being declared already hides the function of the
    // same name.
    const fs::path fontsDir = fonts::fontsDir(paths);
    const fs::path recordPath = fontsJsonPath(paths);
    // Taken only after the slow download and unpacking, so other runs aren't held up by them. The
    // record is read under the lock, otherwise an entry written by another run in between could be
    // lost on writing.
    FontsLock held = lock(recordPath);
    InstalledFonts record = readInstalled(recordPath);
    std::vector<fs::path> written = copyFaces(record, name, release.tagName, faces, fontsDir);
    // Comes after the copy, so a copy that throws leaves the stored record as it was.
    writeInstalled(recordPath, record);
    registerFolder(fontsDir);

    if (reporter.json) {
        json files = json::array();
        for (const auto& path : written) {
            files.push_back(path.native());
        }
        printJson(json{{"event", "font-installed"}, {"files", std::move(files)}, {"name", name},
                        {"release", release.tagName}});
    } else {
        // The newline is added after escaping, as it would otherwise be escaped along with the
        // control characters in the text.
        out::writeStdout(out::escapeControlChars(
                             fmt::format("{} installed: {} files in {}", name, written.size(), store::display(fontsDir))) +
                         "\n");
    }
}

void listInstalled(const platform::UserPaths& paths, ProgressReporter& reporter) {
    // Reads the record without taking the lock and needs no network.
    InstalledFonts record = readInstalled(fontsJsonPath(paths));
    if (reporter.json) {
        json fonts = json::array();
        for (const auto& [name, entry] : record) {
            json files = json::array();
            for (const auto& path : entry.files) {
                files.push_back(path.native());
            }
            fonts.push_back({{"files", std::move(files)}, {"name", name}, {"release", entry.release}});
        }
        printJson(json{{"fonts", std::move(fonts)}});
        return;
    }
    std::string text;
    for (const auto& [name, entry] : record) {
        text += out::escapeControlChars(fmt::format("{} {} ({} files)", name, entry.release, entry.files.size()));
        text += '\n';
    }
    out::writeStdout(text);
}

void uninstall(const platform::UserPaths& paths, const std::string& name, ProgressReporter& reporter) {
    const fs::path recordPath = fontsJsonPath(paths);
    FontsLock held = lock(recordPath);
    InstalledFonts record = readInstalled(recordPath);
    auto it = record.find(name);
    if (it == record.end()) {
        throw Error::message(fmt::format("{} is not a font Quillfen installed", name));
    }
    const fs::path fontsDir = fonts::fontsDir(paths);
    const fs::path folder = resolvedFontsDir(fontsDir);
    std::vector<fs::path> removed;
    for (const auto& file : it->second.files) {
        // A recorded path that doesn't pass the check against the resolved fonts folder is
        // reported and left on disk. Its font's entry is still erased below, so the file is no
        // longer tracked.
        if (!isRemovable(file, folder)) {
            out::info(reporter.json, fmt::format("left {} as it is: it is not in the fonts folder {}",
                                                 store::display(file), store::display(folder)));
            continue;
        }
        removeFontFile(file);
        removed.push_back(file);
    }
    // Erased only after the loop, which walks the entry's own file list through this iterator. If
    // removing a file throws, the stored record still holds the font.
    record.erase(it);
    writeInstalled(recordPath, record);
    registerFolder(fontsDir);

    if (reporter.json) {
        json files = json::array();
        for (const auto& path : removed) {
            files.push_back(path.native());
        }
        printJson(json{{"event", "font-removed"}, {"files", std::move(files)}, {"name", name}});
    } else {
        out::writeStdout(out::escapeControlChars(fmt::format("{} removed: {} files", name, removed.size())) + "\n");
    }
}

} // namespace quillfen::runtimes::fonts

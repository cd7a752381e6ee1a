/*
 * Fetches the release feed, picks the newest item, downloads its archive, checks it and swaps the
 * unpacked app bundle into place. check() stands alone; downloadAndInstall() chains download(),
 * which tests length and signature, into install(), which unpacks beside the bundle, compares
 * versions and renames. install() tests no signature itself, so its archive has to come from
 * download(). Failed steps throw UpdateError with a kind naming the step, after clearing their own
 * temporary files. makeBundleUpdater() wraps both halves in callbacks that Updater runs on its
 * worker thread.
 */
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"
#include "platform/Bundle.hpp"
#include "platform/VersionOrder.hpp"

#include "runtimes/Downloads.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quillfen::app {

namespace fs = std::filesystem;
using Kind = UpdateError::Kind;

namespace {

bool isHttps(std::string_view url) {
    return url.size() > 8 && (url.substr(0, 8) == "https://" || url.substr(0, 8) == "HTTPS://");
}

// Cuts off the query and fragment before looking at the ending, so "a/app.tar.xz?x=1" still counts
// as tar_xz. With neither present, find_first_of gives npos and substr keeps the whole string.
// Endings match in lower case only.
std::optional<runtimes::ArchiveFormat> formatOf(std::string_view url) {
    const auto query = url.find_first_of("?#");
    const std::string_view path = url.substr(0, query);
    if (path.ends_with(".tar.xz") || path.ends_with(".txz")) {
        return runtimes::ArchiveFormat::tar_xz;
    }
    if (path.ends_with(".tar.gz") || path.ends_with(".tgz")) {
        return runtimes::ArchiveFormat::tar_gz;
    }
    if (path.ends_with(".zip")) {
        return runtimes::ArchiveFormat::zip;
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, not an error; download() leaves it to the
// checks that follow to judge the bytes.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A name beside the bundle that no other run uses.
fs::path besideBundle(const fs::path& bundle, std::string_view what) {
    // Sharing the bundle's parent folder matters because rename cannot move across file systems.
    // For /opt/Quillfen.app, "old" and process 812 this gives /opt/.Quillfen.app.old-812.
    return bundle.parent_path() / ("." + bundle.filename().string() + "." + std::string(what) + "-" + std::to_string(::getpid()));
}

// The one bundle the archive holds: a folder named *.app with its Info.plist.
std::optional<fs::path> unpackedBundle(const fs::path& staging) {
    std::optional<fs::path> found;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop runs zero times, so the result is
    // empty.
    for (const auto& entry : fs::directory_iterator(staging, ec)) {
        // is_directory() follows links, so the is_symlink() test is what keeps out a link named
        // *.app that points elsewhere.
        if (entry.path().extension() == ".app" && entry.is_directory() && !entry.is_symlink() &&
            fs::is_regular_file(entry.path() / "Contents/Info.plist")) {
            // With two candidates nothing tells which one to install, so the answer is none and
            // install() reports it as unpack.
            if (found) {
                return std::nullopt;
            }
            found = entry.path();
        }
    }
    return found;
}

// Removes a folder of ours; failures leave litter, never a wrong bundle.
void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdateConfig config, fs::path bundle, Rename rename, Network network)
    : config_(std::move(config)), bundle_(std::move(bundle)), rename_(std::move(rename)) {
    // The error_code overload reports a refusal without throwing, which install() needs in order
    // to put the old bundle back.
    if (!rename_) {
        rename_ = [](const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); };
    }
    http_ = std::make_unique<runtimes::downloads::Client>(runtimes::downloads::Network{
        .caFile = config_.caFile, .timing = network.timing, .stop = std::move(network.stop)});
}

UpdateInstaller::~UpdateInstaller() = default;

bool UpdateInstaller::verify(const std::array<std::uint8_t, 32>& key, std::string_view signature, std::string_view bytes) {
    return runtimes::downloads::verifyEd25519(key, signature, bytes);
}

std::optional<UpdateItem> UpdateInstaller::check(std::string_view appVersion) const {
    if (!isHttps(config_.feedURL)) {
        throw UpdateError::of(Kind::insecureFeed);
    }
    std::optional<std::string> feed;
    try {
        feed = http_->get(config_.feedURL);
    } catch (const std::exception&) {
        throw UpdateError::of(Kind::feed);
    }
    if (!feed) {
        throw UpdateError::of(Kind::feed);
    }
    return newestUpdate(readAppcast(*feed), appVersion);
}

fs::path UpdateInstaller::download(const UpdateItem& item, const fs::path& folder) const {
    // Whatever can be judged from the item alone is refused before anything is fetched.
    if (!isHttps(item.url)) {
        throw UpdateError::of(Kind::insecureDownload);
    }
    if (!item.signature || item.signature->empty()) {
        throw UpdateError::of(Kind::noSignature);
    }
    const auto format = formatOf(item.url);
    if (!format) {
        throw UpdateError::of(Kind::download);
    }
    const char* suffix = *format == runtimes::ArchiveFormat::zip      ? ".zip"
                         : *format == runtimes::ArchiveFormat::tar_xz ? ".tar.xz"
                                                                      : ".tar.gz";
    const fs::path archive = folder / ("update-" + std::to_string(::getpid()) + suffix);
    try {
        http_->download(item.url, archive, maxArchive);
    } catch (const std::exception&) {
        removeQuietly(archive);
        throw UpdateError::of(Kind::download);
    }
    // The signature covers the whole file, so all of it is read into memory; maxArchive is the
    // limit handed to the download above.
    const std::string bytes = readAll(archive);
    // A length of 0 skips this test; the signature is checked either way.
    if (item.length != 0 && bytes.size() != item.length) {
        removeQuietly(archive);
        throw UpdateError::of(Kind::wrongLength);
    }
    if (!verify(config_.publicKey, *item.signature, bytes)) {
        removeQuietly(archive);
        throw UpdateError::of(Kind::badSignature);
    }
    // The archive's kind travels in its name: install() reads it from there.
    return archive;
}

void UpdateInstaller::install(const fs::path& archive, std::string_view offeredVersion,
                              std::string_view appVersion) const {
    const auto format = formatOf(archive.string());
    const fs::path staging = besideBundle(bundle_, "update");
    const fs::path old = besideBundle(bundle_, "old");
    // An earlier run with the same process id may have left this folder behind, and a bundle still
    // in it could be counted beside the new one.
    removeQuietly(staging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    std::optional<fs::path> unpacked;
    try {
        if (!format || ec) {
            throw UpdateError::of(Kind::unpack);
        }
        runtimes::downloads::unpack(archive, *format, staging, maxUnpacked);
        unpacked = unpackedBundle(staging);
        if (!unpacked) {
            throw UpdateError::of(Kind::unpack);
        }
        // A genuinely signed archive of another release, an older one above all, is
        // still not the update the user was offered.
        const std::string version = platform::Bundle(*unpacked / "Contents").version();
        // Offered 2.1 while running 2.0, an archive holding 1.9 fails the first test. The second
        // also refuses an offer that is equal to or older than the running version.
        if (version != offeredVersion || platform::compareVersions(version, appVersion) <= 0) {
            throw UpdateError::of(Kind::wrongVersion);
        }
    } catch (const UpdateError&) {
        // Keeps the exact kind, such as wrongVersion. This handler must stay ahead of the next
        // one, which would turn it into unpack.
        removeQuietly(staging);
        throw;
    } catch (const std::exception&) {
        removeQuietly(staging);
        throw UpdateError::of(Kind::unpack);
    }
    // Old aside, new in; should the second step fail, the old one goes back.
    removeQuietly(old);
    // Between the two renames nothing stands at bundle_, which is why all unpacking and checking
    // comes before this point.
    rename_(bundle_, old, ec);
    if (ec) {
        removeQuietly(staging);
        throw UpdateError::of(Kind::install);
    }
    rename_(*unpacked, bundle_, ec);
    if (ec) {
        std::error_code back;
        rename_(old, bundle_, back);
        removeQuietly(staging);
        throw UpdateError::of(Kind::install);
    }
    removeQuietly(old);
    // Still holds whatever the archive carried besides the bundle.
    removeQuietly(staging);
}

void UpdateInstaller::downloadAndInstall(const UpdateItem& item, const fs::path& temporary,
                                         std::string_view appVersion) const {
    // mkdtemp rewrites the X's in place, so it needs a writable buffer, and afterwards the string
    // holds the real folder name.
    std::string pattern = (temporary / "quillfen-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw UpdateError::of(Kind::download);
    }
    const fs::path folder = pattern;
    try {
        install(download(item, folder), item.version, appVersion);
    } catch (...) {
        removeQuietly(folder);
        throw;
    }
    removeQuietly(folder);
}

// The callbacks copy their arguments because they run long after this function has returned. Each
// run builds its own UpdateInstaller, since the stop token belongs to one run; the empty Rename
// selects the real one.
std::unique_ptr<Updater> makeBundleUpdater(const UpdateConfig& config, const fs::path& bundle, const std::string& appVersion,
                                           const fs::path& temporary, std::optional<platform::Defaults> defaults) {
    return std::make_unique<Updater>(
        [config, bundle, appVersion](std::stop_token stop) {
            return Updater::Outcome{.update = UpdateInstaller(config, bundle, {}, {.stop = stop}).check(appVersion)};
        },
        [config, bundle, temporary, appVersion](const UpdateItem& item, std::stop_token stop) {
            UpdateInstaller(config, bundle, {}, {.stop = stop}).downloadAndInstall(item, temporary, appVersion);
        },
        std::move(defaults));
}

} // namespace quillfen::app

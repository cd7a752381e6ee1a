/*
 * Puts an Xcode into the apps folder, or takes over one that is already there, and records it in
 * the store. install resolves the request against the release list, gets the .xip, checks its
 * signature, expands it beside its final place, checks the app and moves it. An app given by the
 * user or found at the final place goes through adoptApp instead and is not moved. All ways end in
 * recordInstall, whose store entry is a link to the app plus a manifest listing the checks passed.
 * The store's lock is held from before the installed check to the end.
 */
#include "runtimes/src/xcode/Install.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SecretStore.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/ReleaseIndex.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/xcode/Admin.hpp"
#include "runtimes/src/xcode/Download.hpp"
#include "runtimes/src/xcode/Listing.hpp"
#include "runtimes/src/xcode/Signatures.hpp"
#include "runtimes/src/xcode/XcodeProvider.hpp"
#include "platform/PathChecks.hpp"

namespace quillfen::runtimes::xcode {

namespace {

constexpr std::string_view kIdentifier = "com.apple.dt.Xcode";
// Shared by ExpandedXip, which creates folders with this prefix, and sweepApps, which deletes
// them; the two must agree.
constexpr std::string_view kExpansionPrefix = ".quillfen-xcode-";

// lstat does not follow a symbolic link, so a link is not a folder here. sweepApps thus leaves
// links alone, and expandXip does not accept a link as the expanded app.
bool isRealFolder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes what follows the last dot, without the dot: "Xcode-16.2.xip" gives "xip", and a name
// without a dot gives an empty text.
std::string extensionOf(const fs::path& path) {
    std::string name = path.filename().native();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

fs::path appsFolder() { return config().appsDir; }

// The temporary expansion folder in the apps folder, removed with its contents when released.
class ExpandedXip {
public:
    ExpandedXip() {
        errors::context("creating a folder in " + store::display(appsFolder()) +
                            " (this user must be allowed to add apps there)",
                        [&] {
                            for (;;) {
                                // The folder is made inside the apps folder because the app is
                                // later moved out with rename, which does not work across file
                                // systems. A name already taken just leads to another random
                                // suffix.
                                fs::path path = appsFolder() / (std::string(kExpansionPrefix) + store::randomSuffix());
                                if (::mkdir(path.c_str(), 0777) == 0) {
                                    folder = path;
                                    return;
                                }
                                if (errno != EEXIST) throw Error::io(errno);
                            }
                        });
    }
    ~ExpandedXip() {
        // An exception must not leave a destructor. What cannot be removed now is left for
        // sweepApps in a later install.
        try {
            store::removeTree(folder);
        } catch (const Error&) {
        }
    }
    ExpandedXip(const ExpandedXip&) = delete;
    ExpandedXip& operator=(const ExpandedXip&) = delete;

    fs::path folder;
    // Set by expandXip and inside folder, so it is no longer valid once the app has been moved or
    // this object is gone.
    fs::path app;
};

void expandXip(ExpandedXip& expanded, const fs::path& xip, const std::string& version, bool json) {
    out::step(json, "xcode", version, "expand", "takes several minutes");
    platform::SubprocessOptions options;
    // The path is made absolute because the tool runs in another working directory, where a
    // relative one would point elsewhere.
    options.argv = {config().tools.path(platform::MacTool::xip).native(), "--expand", fs::absolute(xip).native()};
    // xip has no option for the destination; it expands into the directory it runs in.
    options.workingDirectory = expanded.folder;
    options.stdoutLimit = 0;
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running " + config().tools.path(platform::MacTool::xip).native());
    }
    if (!result.succeeded()) {
        std::string err = platform::repairUtf8(result.stderrData);
        // The two searches only pick a clearer message. Any other wording still fails below, with
        // the tool's own text.
        if (err.find("damaged") != std::string::npos) {
            throw Error::message(
                fmt::format("the .xip is damaged ({}); remove it and download again", store::display(xip)));
        }
        if (err.find("free space") != std::string::npos) {
            throw Error::message("not enough free space to expand Xcode in " + store::display(appsFolder()));
        }
        throw Error::message(fmt::format("xip could not expand {}: {}", store::display(xip),
                                         platform::trimmedWhiteSpace(err)));
    }
    std::vector<fs::path> apps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(expanded.folder, ec)) {
        if (entry.path().filename().native().ends_with(".app") && isRealFolder(entry.path())) {
            apps.push_back(entry.path());
        }
    }
    if (ec) throw Error::io(ec.value());
    if (apps.empty()) throw Error::message("the .xip held no app");
    // Taking the first of several would depend on the directory's order, so exactly one app is
    // required.
    if (apps.size() > 1) throw Error::message("the .xip held more than one app");
    expanded.app = apps.front();
}

// Builds the entry in a staging folder and hands it to commitInstall only when the link is in
// place. The app itself stays outside the store. Callers hold the tool lock.
fs::path recordInstall(const platform::UserPaths& paths, const platform::Clock& clock, const fs::path& root,
                        const std::string& version, const fs::path& app, const std::string& url,
                        const std::vector<std::string>& proofs) {
    fs::path staging;
    for (;;) {
        staging = root / "xcode" / (".tmp-" + store::randomSuffix());
        if (::mkdir(staging.c_str(), 0777) == 0) break;
        if (errno != EEXIST) throwIo(store::display(staging), errno);
    }
    if (::symlink(app.c_str(), (staging / "Xcode.app").c_str()) != 0) {
        // Saved first, because removing the staging folder may change errno.
        int err = errno;
        store::removeTree(staging);
        throw Error::io(err);
    }
    store::Manifest manifest{.tool = "xcode", .version = version, .aliases = {}, .url = url, .sha256 = "",
                             .verified = proofs, .installedAt = store::unixNow(clock)};
    fs::path folder = store::commitInstall(root, "xcode", staging, manifest);
    store::relink(root, "xcode", pins::globalPin(paths, "xcode"));
    return folder;
}

// Also renews the links for the global pin when the version is found, so repeating an install
// brings them up to date.
bool alreadyInstalled(const platform::UserPaths& paths, const fs::path& root, const std::string& version, bool json) {
    auto installed = store::installedVersions(root, "xcode");
    if (std::find(installed.begin(), installed.end(), version) == installed.end()) return false;
    out::info(json, fmt::format("Xcode {} is already installed", version));
    store::relink(root, "xcode", pins::globalPin(paths, "xcode"));
    return true;
}

// Accepts an app where it stands: it must have Xcode's identifier, pass the signature check and
// carry the expected version before anything is recorded. Callers hold the tool lock and have
// ruled out that the version is installed.
std::string adoptApp(const platform::UserPaths& paths, const platform::Clock& clock, const fs::path& root,
                      const std::string& version, const fs::path& app, bool json) {
    out::step(json, "xcode", version, "adopt", store::display(app));
    AppInfo info = errors::context(store::display(app) + " is not an app bundle", [&] { return appInfo(app); });
    if (info.identifier != kIdentifier) {
        throw Error::message(fmt::format("{} is not Xcode ({})", store::display(app), info.identifier));
    }
    auto proofs = errors::context("checking " + store::display(app), [&] { return checkAppSignature(app); });
    auto n = normalizeVersion(info.version);
    // The bundle is compared with the version less its suffix, so a suffix in the recorded version
    // comes from the request or the release list, not from the app.
    if (!n || *n != version::stripSuffix(version)) {
        throw Error::message(fmt::format("{} is Xcode {}, not {}", store::display(app), info.version, version));
    }
    proofs.push_back(fmt::format("Xcode {} ({}) kept at {}", info.version, info.build, store::display(app)));
    fs::path folder = recordInstall(paths, clock, root, version, app, "file://" + app.native(), proofs);
    out::installed(json, "xcode", version, store::display(folder), proofs);
    return version;
}

// Removes expansion folders a killed install left in the apps folder; failures pass.
void sweepApps() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(appsFolder(), ec)) {
        if (entry.path().filename().native().starts_with(kExpansionPrefix) && isRealFolder(entry.path())) {
            try {
                store::removeTree(entry.path());
            } catch (const Error&) {
            }
        }
    }
}

std::string adoptGiven(const platform::UserPaths& paths, const platform::Clock& clock, const fs::path& root,
                        const std::string& request, const fs::path& given, bool json) {
    std::error_code ec;
    // Links are resolved so that the store's own link points at the real app and does not depend
    // on a link the user may later change.
    fs::path real = fs::canonical(fs::absolute(given), ec);
    if (ec) {
        throw errors::ioErrorWithContext(ec.value(), store::display(given) + " does not exist");
    }
    AppInfo info = errors::context(store::display(real) + " is not an app bundle", [&] { return appInfo(real); });
    auto n = normalizeVersion(info.version);
    if (!n) {
        throw Error::message(
            fmt::format("the app's version {} is not an Xcode version", runtimes::quoted(info.version)));
    }
    std::string v;
    // Chooses the version to record. For an app that normalizes to 16.2.0, "latest" gives 16.2.0,
    // and "16.2.0-rc" is kept whole because the part before '-' matches. A request with fewer
    // parts, such as "16", is tried as a prefix and gives 16.2.0. "16.3.0" has all three parts but
    // differs, so it is refused without trying the prefix.
    std::string_view head = std::string_view(request).substr(0, request.find('-'));
    if (request == "latest") {
        v = *n;
    } else if (std::count(head.begin(), head.end(), '.') == 2 && head == *n) {
        v = request;
    } else if (std::count(head.begin(), head.end(), '.') != 2 && version::prefixMatches(request, *n)) {
        v = *n;
    } else {
        throw Error::message(fmt::format("the app is Xcode {}, not {}", info.version, request));
    }
    // Taken only now because reading the app does not touch the store; the installed check and the
    // recording must happen under one lock.
    auto lock = store::lockTool(root, "xcode");
    store::sweepLeftovers(root, "xcode");
    if (alreadyInstalled(paths, root, v, json)) return v;
    return adoptApp(paths, clock, root, v, real, json);
}

// The name comes from the release data and is joined to the apps folder. Without '/' among the
// permitted characters, the result stays directly inside that folder. "Xcode-16.2.0.app" passes.
bool validAppName(const std::string& name) {
    return name.size() > 5 && name.starts_with("Xcode-") && name.ends_with(".app") &&
           name.find("..") == std::string::npos && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                      c == '.';
           });
}

} // namespace

// Asks plutil to print one value as plain text on standard output. A nonzero exit becomes the "has
// no" message whatever its cause, so an unreadable file is reported like a missing key.
std::string plistValue(const fs::path& file, const std::string& key) {
    platform::SubprocessOptions options;
    options.argv = {config().tools.path(platform::MacTool::plutil).native(), "-extract", key, "raw", "-o", "-",
                    file.native()};
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running plutil");
    }
    if (!result.succeeded()) {
        throw Error::message(fmt::format("{} has no {}", store::display(file), key));
    }
    return std::string(platform::trimmedWhiteSpace(platform::repairUtf8(result.stdoutData)));
}

AppInfo appInfo(const fs::path& app) {
    AppInfo info;
    info.identifier = plistValue(app / "Contents/Info.plist", "CFBundleIdentifier");
    info.version = plistValue(app / "Contents/Info.plist", "CFBundleShortVersionString");
    // The build number is read from version.plist, unlike the other two values, so a bundle
    // lacking either file is refused.
    info.build = plistValue(app / "Contents/version.plist", "ProductBuildVersion");
    return info;
}

std::string install(FetchContext& context, const platform::UserPaths& paths, const fs::path& root,
                    const std::string& request, const std::optional<std::string>& from, bool refresh,
                    ProgressReporter& reporter) {
    const bool json = reporter.json;
    auto normalized = pins::normalizeRequest("xcode", request);
    if (!normalized) throw Error::message(fmt::format("{} is not a version", runtimes::quoted(request)));
    const std::string& r = *normalized;
    if (r == "system") throw Error::message("`system` is not something to install");
    std::optional<fs::path> givenXip;
    if (from) {
        fs::path given(*from);
        // Branches off before the release list is loaded: an app's version is read from the app
        // itself, so adopting works for a release the list does not have.
        if (extensionOf(given) == "app") return adoptGiven(paths, *context.clock, root, r, given, json);
        struct stat st {};
        if (::stat(given.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || extensionOf(given) != "xip") {
            throw Error::message("--from takes an Xcode .xip or .app: " + store::display(given));
        }
        // Only replaces the download. The release is still looked up below, because it supplies
        // the app's final name and the expected version.
        givenXip = fs::absolute(given);
    }
    auto releases = index::toolReleases(context, xcode::provider(), refresh);
    const Release* picked = version::pickRelease(r, releases);
    if (picked == nullptr) {
        std::string macos = "?";
        // The macOS version only decorates the message, so a failure to read it leaves "?" and
        // does not hide the real error.
        try {
            macos = macosVersion();
        } catch (const Error&) {
        }
        throw Error::message(fmt::format("no Xcode release matches {} for this Mac (macOS {}; see `quillfen-runtimes "
                                         "list-remote xcode --all`)",
                                         runtimes::quoted(r), macos));
    }
    const std::string v = picked->version;
    if (!picked->extra) throw Error::message(fmt::format("Xcode {} has no archive recorded; run with --refresh", v));
    Extra extra = errors::context("reading the cached release's download details",
                                  [&] { return Extra::from_json(*picked->extra); });
    // The details come from cached data, so the address and the app name are checked before one is
    // fetched and the other becomes a path.
    if (!isAppleXipUrl(extra.url) || !validAppName(extra.app)) {
        throw Error::message(fmt::format("the release list names an unexpected download or app for Xcode {}", v));
    }

    auto lock = store::lockTool(root, "xcode");
    store::sweepLeftovers(root, "xcode");
    // Must run under the lock: it deletes every folder with the expansion prefix, including one
    // that another install on this store would still be filling.
    sweepApps();
    if (alreadyInstalled(paths, root, v, json)) return v;
    const fs::path finalPlace = appsFolder() / extra.app;
    // An app already in place saves the download. This also picks up an install that stopped after
    // the move but before the record was written.
    if (platform::existsNoFollow(finalPlace)) {
        out::info(json, fmt::format("{} is already there: its Apple signature is checked and it is kept",
                                    store::display(finalPlace)));
        return adoptApp(paths, *context.clock, root, v, finalPlace, json);
    }
    const fs::path xip =
        givenXip ? *givenXip
                 : downloadXip(context.cacheDir, *context.http, platform::SecretStore::system(), v, extra.url, reporter);
    auto dropDownload = [&] {
        // A file the user gave with --from is never deleted, only one fetched by downloadXip.
        if (!givenXip) ::unlink(xip.c_str());
    };
    out::step(json, "xcode", v, "verify", "");
    std::vector<std::string> proofs;
    try {
        proofs.push_back(checkXipSignature(xip));
    } catch (Error& e) {
        // A download that fails the check must go, or downloadXip would hand back the same file on
        // the next run.
        dropDownload();
        e.addContext("verifying " + store::display(xip));
        throw;
    }
    // Created only after the archive's signature has passed. It lives to the end of the function,
    // so every failure below also removes the expanded files.
    ExpandedXip expanded;
    expandXip(expanded, xip, v, json);
    out::step(json, "xcode", v, "verify-app", "");
    // The app gets its own check besides the archive's, and both sets of proofs go into the
    // manifest.
    auto appProofs = errors::context("checking the Xcode expanded from " + store::display(xip),
                                     [&] { return checkAppSignature(expanded.app); });
    proofs.insert(proofs.end(), appProofs.begin(), appProofs.end());
    AppInfo info = appInfo(expanded.app);
    auto n = normalizeVersion(info.version);
    // A valid signature does not say which app or version was packed, so both are compared with
    // the release that was picked.
    if (info.identifier != kIdentifier || !n || *n != version::stripSuffix(v)) {
        throw Error::message(fmt::format("the .xip held {} {}, not Xcode {}", info.identifier, info.version, v));
    }
    // Looked at again because the first look was before the download and the expansion, which can
    // take a long time. rename would replace an empty folder there without an error.
    if (platform::existsNoFollow(finalPlace)) {
        throw Error::message(
            fmt::format("{} appeared while installing; not replacing it", store::display(finalPlace)));
    }
    if (::rename(expanded.app.c_str(), finalPlace.c_str()) != 0) {
        throwIo("moving Xcode to " + store::display(finalPlace), errno);
    }
    proofs.push_back(fmt::format("Xcode {} ({}) at {}", info.version, info.build, store::display(finalPlace)));
    fs::path folder = recordInstall(paths, *context.clock, root, v, finalPlace, extra.url, proofs);
    // Comes after the record, so if recording fails the archive is still there for another try.
    dropDownload();
    out::installed(json, "xcode", v, store::display(folder), proofs);
    return v;
}

} // namespace quillfen::runtimes::xcode

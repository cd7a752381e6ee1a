/*
 * Removes one installed Xcode in two stages: the app is renamed into the user's Trash, then the
 * store drops its record and rebuilds its links. uninstall narrows the request to exactly one
 * version while it holds the tool lock, and a refusal or a failed rename throws before the store
 * is touched, so the record survives. trashName picks the free name, and writeTrashInfo files the
 * original path under that same name. When the app's path cannot be resolved, only the store stage
 * runs.
 */
#include "runtimes/src/xcode/Uninstall.hpp"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>

#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/xcode/Admin.hpp"
#include "runtimes/src/xcode/Install.hpp"
#include "platform/PathChecks.hpp"

namespace quillfen::runtimes::xcode {

namespace {

namespace fs = std::filesystem;

// Owners of the path itself and of the home folder both known and different.
bool ownedByAnotherUser(const fs::path& path, const fs::path& home) {
    // lstat looks at the item itself, as rename does, while stat follows a linked home folder to
    // its real owner. If either call fails the answer is false, and the caller reports the plain
    // rename error.
    struct stat item {};
    struct stat own {};
    return ::lstat(path.c_str(), &item) == 0 && ::stat(home.c_str(), &own) == 0 && item.st_uid != own.st_uid;
}

// The freedesktop record beside a trashed item, so file managers can restore it.
void writeTrashInfo(const fs::path& trash, const std::string& name, const fs::path& original,
                      const platform::Clock& clock) {
    char stamp[32];
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.date());
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::string escaped;
    // Percent-encodes byte by byte, so "/Apps/Xcode 16.app" becomes "/Apps/Xcode%2016.app". The
    // unsigned char keeps isalnum defined for bytes above 0x7F and gives each escaped byte exactly
    // two hex digits.
    for (unsigned char c : original.native()) {
        if (std::isalnum(c) || std::string_view("/-_.~").find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            escaped += fmt::format("%{:02X}", c);
        }
    }
    try {
        store::createFolders(trash / "info");
        store::writeAtomically(trash / "info" / (name + ".trashinfo"),
                                fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escaped, stamp));
    } catch (const Error&) {
        // The item is in the Trash either way; only its restore record is missing.
    }
}

} // namespace

std::string trashName(const fs::path& trash, const std::string& name) {
    if (!platform::existsNoFollow(trash / name)) return name;
    size_t dot = name.rfind('.');
    // Only a dot after the first character starts an extension: "Xcode.app" splits into "Xcode"
    // and ".app" and yields "Xcode 2.app", while ".cache" stays whole and yields ".cache 2".
    bool hasExtension = dot != std::string::npos && dot != 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    for (uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}{}", stem, n, extension);
        if (!platform::existsNoFollow(trash / candidate)) return candidate;
    }
}

void uninstall(const platform::UserPaths& paths, const platform::Clock& clock, const fs::path& root,
               const std::string& request, ProgressReporter& reporter) {
    const bool json = reporter.json;
    auto normalized = pins::normalizeRequest("xcode", request);
    if (!normalized) throw Error::message(fmt::format("{} is not a version", runtimes::quoted(request)));
    const std::string& r = *normalized;
    // Taken before the versions are read and held until return, so the scan, the move and the
    // record's removal happen under one lock.
    auto lock = store::lockTool(root, "xcode");
    std::vector<std::string> matching;
    for (const auto& v : store::installedVersions(root, "xcode")) {
        if (version::prefixMatches(r, v)) matching.push_back(v);
    }
    if (matching.empty()) throw Error::message("no installed Xcode matches " + r);
    if (matching.size() > 1) {
        std::string names;
        for (const auto& v : matching) names += (names.empty() ? "" : ", ") + v;
        throw Error::message(fmt::format("{} matches {} installed Xcodes ({}); name one", r, matching.size(), names));
    }
    const std::string v = matching.front();
    // The version becomes a folder name in the path below, so it is checked before that path is
    // built.
    version::validateName(v);
    std::error_code ec;
    // Resolves links to the real bundle, because the rename must move the app and not a link to
    // it. The checks below and the restore record use this resolved path too.
    fs::path app = fs::canonical(root / "xcode" / v / "Xcode.app", ec);
    if (ec) {
        out::info(json, fmt::format("the app of Xcode {} is gone already", v));
    } else {
        auto selected = selectedDeveloperDir();
        if (selected && samePath(*selected, app)) {
            throw Error::message(fmt::format("Xcode {} is the selected Xcode (xcode-select -p): make another one the "
                                             "default first (quillfen xcode select <version>)",
                                             v));
        }
        // Stays false when the app's info cannot be read, so an unreadable bundle is refused like
        // a foreign one.
        bool isXcode = false;
        try {
            isXcode = appInfo(app).identifier == "com.apple.dt.Xcode";
        } catch (const Error&) {
        }
        if (!isXcode) {
            throw Error::message(fmt::format("{} is not an Xcode; it is not moved to the Trash", store::display(app)));
        }
        auto home = paths.variable("HOME");
        if (!home) throw Error::message("HOME is not set");
        const fs::path trash = store::xdgDir(paths, platform::XdgBase::data) / "Trash";
        store::createFolders(trash / "files");
        std::string name = platform::repairUtf8(app.filename().native());
        if (name.empty()) throw Error::message("no app name");
        std::string chosen = trashName(trash / "files", name);
        fs::path target = trash / "files" / chosen;
        if (::rename(app.c_str(), target.c_str()) != 0) {
            // errno is copied at once, since the calls that build the messages may overwrite it.
            int err = errno;
            if (err == EXDEV) {
                throw Error::message(fmt::format(
                    "{} is on another volume than your Trash: move it to the Trash in your file manager",
                    store::display(app)));
            }
            if ((err == EACCES || err == EPERM) && ownedByAnotherUser(app, *home)) {
                throw Error::message(fmt::format(
                    "{} belongs to another user (root, after a first launch by an older Quillfen), so moving it "
                    "needs your password: move it to the Trash in your file manager, then remove it again (Quillfen "
                    "then only drops its record)",
                    store::display(app)));
            }
            throwIo("moving " + store::display(app) + " to the Trash", err);
        }
        // Runs only after the rename succeeded, so no restore record is written for an app that
        // never moved.
        writeTrashInfo(trash, chosen, app, clock);
        out::info(json, fmt::format("moved {} to the Trash ({})", store::display(app), store::display(target)));
    }
    // Reached both after a move and when the app was already gone. Relinking comes second so that
    // it works on the versions that remain.
    store::uninstall(root, "xcode", v);
    store::relink(root, "xcode", pins::globalPin(paths, "xcode"));
    out::info(json, "removed xcode " + v);
}

} // namespace quillfen::runtimes::xcode

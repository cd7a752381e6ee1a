// The Xcode apps and the folders of the Xcodes app, which installs them.
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenMigration/VersionRules.hpp"
#include "QuillfenShellScripts/UserFile.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

using namespace Finders;

namespace {

// Property lists of Xcode apps, XML or binary.
struct PlistDeleter {
    // Frees the whole tree. Nodes looked up inside a dictionary belong to it and must not be freed
    // on their own.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// Gives null for a file that cannot be read, does not parse or has something other than a
// dictionary at its root, so callers need a single test.
Plist readPlistDictionary(const fs::path& file) {
    auto text = shell::UserFile(file).read();
    // The parser takes a 32-bit length, and the cast below would cut a larger size short.
    if (!text.ok() || text.text.size() > UINT32_MAX) {
        return nullptr;
    }
    plist_t node = nullptr;
    plist_from_memory(text.text.data(), static_cast<uint32_t>(text.text.size()), &node);
    // Ownership is taken before the type check, so a root of another type is freed on the early
    // return.
    Plist plist(node);
    if (!node || plist_get_node_type(node) != PLIST_DICT) {
        return nullptr;
    }
    return plist;
}

std::optional<std::string> plistString(const Plist& dictionary, const char* key) {
    plist_t item = plist_dict_get_item(static_cast<plist_t>(dictionary.get()), key);
    if (!item || plist_get_node_type(item) != PLIST_STRING) {
        return std::nullopt;
    }
    // The library hands out its own allocated copy of the string, which is copied once more and
    // then released with free.
    char* value = nullptr;
    plist_get_string_val(item, &value);
    if (!value) {
        return std::nullopt;
    }
    std::string out(value);
    free(value);
    return out;
}

} // namespace

namespace MigrationNames {

using MigrationText::lowerAscii;

// The three numbers come from the property list's version, and the app's name adds only the beta
// or rc part. "Xcode-16.1.0-Beta.2.app" with "16.1" gives "16.1.0-beta.2".
std::optional<std::string> xcodeVersion(std::string_view appName, std::string_view shortVersion) {
    size_t s = 0;
    while (s < shortVersion.size() && shortVersion[s] == ' ') {
        ++s;
    }
    // Only the first word counts, so anything after a space is ignored.
    size_t e = shortVersion.find(' ', s);
    std::string_view base = shortVersion.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dot = base.find('.', start);
        pieces.emplace_back(base.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (pieces.size() > 3) {
        return std::nullopt;
    }
    // An empty version arrives here as one empty piece and is refused, as are "16..1" and "16.0b".
    for (const auto& p : pieces) {
        if (p.empty() || !std::all_of(p.begin(), p.end(), isDigit)) {
            return std::nullopt;
        }
    }
    while (pieces.size() < 3) {
        pieces.push_back("0");
    }
    std::string version = pieces[0] + "." + pieces[1] + "." + pieces[2];
    // Nine is the length of "Xcode" plus ".app". On a shorter name the unsigned subtraction below
    // would wrap around.
    if (appName.size() < 9) {
        return std::nullopt;
    }
    std::string_view left = appName.substr(5, appName.size() - 9);
    if (left.starts_with("-")) {
        left.remove_prefix(1);
    }
    // Without a plus sign find returns npos, and substr then keeps everything.
    left = left.substr(0, left.find('+'));
    std::string_view suffix = left;
    bool carriesNumber = false;
    // A number in the name is skipped, not compared: "16.0" has no dash and ends here as a
    // release, while "16.1.0-Beta.2" leaves "Beta.2" to be split into words.
    if (!left.empty() && isDigit(left[0])) {
        size_t dash = left.find('-');
        if (dash == std::string_view::npos) {
            return VersionRules::isValid(version) ? std::optional(version) : std::nullopt;
        }
        suffix = left.substr(dash + 1);
        carriesNumber = true;
    }
    std::vector<std::string> tokens;
    std::string token;
    for (char c : lowerAscii(suffix)) {
        if (c == '.' || c == ' ' || c == '-') {
            if (!token.empty()) {
                tokens.push_back(token);
            }
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    if (!tokens.empty()) {
        std::optional<std::string> build;
        // The last word counts as the build only if another word comes before it.
        // "Release.Candidate" has none, so the rc below falls back to 1.
        if (tokens.size() >= 2 && std::all_of(tokens.back().begin(), tokens.back().end(), isDigit)) {
            build = tokens.back();
        }
        const std::string& first = tokens.front();
        if (first == "beta" || first == "b" || first == "dp") {
            version += "-beta";
            // "Xcode-beta.app" says neither version nor build and stays "-beta";
            // "Xcode-16.1.0-Beta.app" names its version and becomes "-beta.1".
            if (build) {
                version += "." + *build;
            } else if (carriesNumber) {
                version += ".1";
            }
        } else if (first == "release" || first == "rc" || first == "gm") {
            version += "-rc." + build.value_or("1");
        }
    }
    // An unknown first word adds nothing, so "Xcode-old.app" counts as the plain release.
    return VersionRules::isValid(version) ? std::optional(version) : std::nullopt;
}

} // namespace MigrationNames

using namespace MigrationNames;

std::vector<LegacyVersion> RuntimeMigration::xcodeApps() const {
    std::optional<std::string> selected;
    // Trailing slashes are cut so that the path can be compared as text further down.
    if (auto target = linkTarget(xcodeSelectLink)) {
        selected = target->lexically_normal().string();
        while (selected->size() > 1 && selected->back() == '/') {
            selected->pop_back();
        }
    }
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(applications, ec);
    if (ec) {
        return {};
    }
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("Xcode") && name.ends_with(".app") && name != "Xcodes.app") {
            names.push_back(name);
        }
    }
    // Directory order is unspecified. Sorting makes the choice between two apps of the same
    // version come out the same on each run.
    std::sort(names.begin(), names.end());
    std::vector<LegacyVersion> kept;
    for (const auto& name : names) {
        const fs::path app = applications / name;
        Plist info = readPlistDictionary(app / "Contents/Info.plist");
        // A missing identifier is an empty optional, which never equals the text, so such an app
        // is skipped too.
        if (!info || plistString(info, "CFBundleIdentifier") != "com.apple.dt.Xcode") {
            continue;
        }
        std::optional<std::string> shortVersion;
        // version.plist is asked first, and Info.plist only when that gives no string.
        if (Plist version = readPlistDictionary(app / "Contents/version.plist")) {
            shortVersion = plistString(version, "CFBundleShortVersionString");
        }
        if (!shortVersion) {
            shortVersion = plistString(info, "CFBundleShortVersionString");
        }
        if (!shortVersion) {
            continue;
        }
        auto request = xcodeVersion(name, *shortVersion);
        if (!request) {
            continue;
        }
        std::string appPath = app.lexically_normal().string();
        // The link may point into the app, for example at Contents/Developer. The added slash
        // keeps a longer name with the same beginning from matching.
        bool isDefault = selected && (*selected == appPath || selected->starts_with(appPath + "/"));
        LegacyVersion v{.tool = "xcode",
                        .name = name,
                        .request = *request,
                        .note = request->ends_with("-beta")
                                    ? "Kept where it is, its Apple signature is checked; a beta whose name does not say which"
                                    : "Kept where it is, its Apple signature is checked",
                        .isDefault = isDefault,
                        .app = app};
        // One app is kept per request. The first by name wins unless a later one is the selected
        // default, which takes its place.
        auto held = std::find_if(kept.begin(), kept.end(), [&](const LegacyVersion& k) { return k.request == v.request; });
        if (held == kept.end()) {
            kept.push_back(std::move(v));
        } else if (v.isDefault && !held->isDefault) {
            *held = std::move(v);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LegacyVersion& a, const LegacyVersion& b) { return VersionRules::isBefore(a.request, b.request); });
    return kept;
}

ManagerFindings Finders::xcodes(const RuntimeMigration& run) {
    // The Xcodes app's bundle identifier names its own folders.
    constexpr std::string_view xcodesId = "com.robotsandpencils.XcodesApp";
    ManagerFindings out;
    for (const fs::path& candidate : {run.applications / "Xcodes.app", run.paths.applicationSupport(xcodesId),
                                      run.paths.home() / ".cache" / xcodesId}) {
        if (existsFollowing(candidate)) {
            out.folders.push_back(candidate);
        }
    }
    // The versions are looked up even when none of the folders above exists, since Xcode apps can
    // be there without the Xcodes app.
    out.versions = run.xcodeApps();
    return out;
}

} // namespace quillfen::migration

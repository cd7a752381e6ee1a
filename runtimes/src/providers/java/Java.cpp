/*
 * Lists Temurin JDKs from the Adoptium API, checks a download by SHA-256 and signature, and
 * reshapes the unpacked tree so that bin lies directly under the install folder. Listing turns
 * each API row into a release and stores the chosen package as JSON in its extra field. Asset and
 * verify get that package back through recordedPackage, which tests the link again because the
 * record may come from a cache. After unpacking, finishJdk lifts the JDK out of its single top
 * folder, and on a Mac keeps the bundle path working through a link.
 */
#include "runtimes/src/providers/java/Java.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/FileChunks.hpp"

namespace quillfen::runtimes::providers::java {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Serves both as the download limit in asset and as the size test before the signature check.
constexpr uint64_t kArchiveLimit = 512ull * 1024 * 1024;
// Pages count from 0, so at most 40 pages of 50 rows, or 2000 rows, are read per feature release.
constexpr int kLastPage = 39;
constexpr std::string_view kSource = "the Adoptium API";

// This word and osWord's are used twice, in the query and again when fromRow compares each binary,
// so both uses need the API's spelling.
std::string_view processor(uint32_t target) { return targets::isArm64(target) ? "aarch64" : "x64"; }
std::string_view osWord(uint32_t target) { return !targets::isApple(target) ? "linux" : "mac"; }

std::string webHost() {
    std::string_view base = config().githubDownloadBase;
    if (base.starts_with("https://")) base.remove_prefix(8);
    return std::string(base);
}

// The Unicode white space: ASCII's, then the UTF-8 forms of the others.
bool hasWhiteSpace(std::string_view text) {
    for (char c : text) {
        // The range from tab to carriage return also takes in line feed, vertical tab and form
        // feed.
        if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    }
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    // A plain byte search is enough, because in UTF-8 a character's lead byte cannot occur inside
    // another character.
    for (auto wide : kWide) {
        if (text.find(wide) != std::string_view::npos) return true;
    }
    return false;
}

// Reads both the API's package object and the record written by packageJson, so the field names
// have to match in both places.
Package readPackage(const json& value) {
    json_read::objectValue(value, "struct Package");
    Package package;
    package.name = json_read::string_value(json_read::required(value, "name"));
    package.link = json_read::string_value(json_read::required(value, "link"));
    package.checksum = json_read::optionalString(value, "checksum");
    package.signatureLink = json_read::optionalString(value, "signature_link");
    return package;
}

// Each string goes through the JSON library to be escaped, and an absent one is written as null.
// Doubled braces are how the format string spells single ones.
std::string packageJson(const Package& p) {
    auto text = [](const std::optional<std::string>& s) { return s ? json(*s).dump() : std::string("null"); };
    return fmt::format(R"({{"name":{},"link":{},"checksum":{},"signature_link":{}}})", json(p.name).dump(),
                       json(p.link).dump(), text(p.checksum), text(p.signatureLink));
}

// Gives the release for the first binary that fits the target, or none when no binary fits or the
// version name is not valid. Missing required fields throw instead.
std::optional<Release> fromRow(const json& row, uint32_t target) {
    json_read::objectValue(row, "struct Row");
    std::optional<std::string> timestamp;
    timestamp = json_read::optionalString(row, "timestamp");
    const json& data = json_read::objectValue(json_read::required(row, "version_data"), "struct VersionData");
    std::string semver = json_read::string_value(json_read::required(data, "semver"));
    std::vector<json> binaries;
    // Absent or null binaries leave the list empty, so the row is dropped without an error.
    if (auto it = row.find("binaries"); it != row.end() && !it->is_null()) {
        json_read::arrayValue(*it);
        binaries.assign(it->begin(), it->end());
    }
    std::optional<Package> chosen;
    for (const auto& binary : binaries) {
        json_read::objectValue(binary, "struct Binary");
        std::string arch = json_read::string_value(json_read::required(binary, "architecture"));
        std::string os = json_read::string_value(json_read::required(binary, "os"));
        std::string image = json_read::string_value(json_read::required(binary, "image_type"));
        std::optional<Package> package;
        if (auto it = binary.find("package"); it != binary.end() && !it->is_null()) package = readPackage(*it);
        // The earlier reads come before this test, so a malformed binary throws even after one is
        // chosen. A slash is refused because the name later becomes the download's file name.
        if (chosen || arch != processor(target) || os != osWord(target) || image != "jdk" || !package ||
            !package->name.ends_with(".tar.gz") || package->name.find('/') != std::string::npos) {
            continue;
        }
        // While listing, a link outside the expected place drops only this binary; recordedPackage
        // lets the same check throw.
        try {
            checkLinkHost(package->link);
        } catch (const Error&) {
            continue;
        }
        chosen = std::move(package);
    }
    std::string name = versionName(semver);
    if (!version::isValidName(name) || !chosen) {
        return std::nullopt;
    }
    Release release;
    release.version = name;
    release.date = timestamp;
    // Keeps the link, checksum and signature link for the later steps, which do not ask the API
    // again.
    release.extra = packageJson(*chosen);
    release.prerelease = version::isPrerelease(name);
    return release;
}

// Used when a folder listing does not give the entry's type; a symbolic link to a folder does not
// count as one.
bool isFolderNoFollow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw Error::io(errno);
    }
    return S_ISDIR(st.st_mode);
}

class Java final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("java"); }

    std::vector<Release> releases(FetchContext& context) const override {
        const std::string base = config().adoptiumApiBase;
        const std::string url = base + "/info/available_releases";
        std::string text = http::getJsonText(*context.http, url);
        std::vector<uint32_t> features = errors::context("reading the JSON from " + http::redactUrl(url), [&] {
            json doc = json_read::parse(text);
            json_read::objectValue(doc, "struct Available");
            const json& list = json_read::required(doc, "available_releases");
            json_read::arrayValue(list);
            std::vector<uint32_t> out;
            for (const auto& n : list) out.push_back(static_cast<uint32_t>(json_read::unsignedValue(n, UINT32_MAX, "u32")));
            return out;
        });
        std::vector<Release> all;
        for (uint32_t feature : features) {
            // No body or an empty list ends this feature's pages, and the outer loop goes on with
            // the next feature.
            for (int page = 0; page <= kLastPage; ++page) {
                std::string pageUrl = fmt::format(
                    "{}/assets/feature_releases/{}/ga?architecture={}&os={}&image_type=jdk&jvm_impl=hotspot"
                    "&vendor=eclipse&page_size=50&page={}",
                    base, feature, processor(context.target), osWord(context.target), page);
                auto body = http::getText(*context.http, pageUrl);
                if (!body) break;
                json rows = errors::context("reading the Adoptium release list", [&] {
                    json doc = json_read::parse(*body);
                    json_read::arrayValue(doc);
                    return doc;
                });
                if (rows.empty()) break;
                for (const auto& row : rows) {
                    auto release = errors::context("reading the Adoptium release list", [&] { return fromRow(row, context.target); });
                    if (release) all.push_back(std::move(*release));
                }
            }
        }
        return all;
    }

    Asset asset(FetchContext&, const Release& release) const override {
        Package package = recordedPackage(release);
        // Refuses before a download address is handed out, so a large archive is not fetched that
        // verify would turn down.
        if (!package.checksum || !package.signatureLink) {
            throw Error::message(fmt::format(
                "Temurin {} has no published checksum or signature; refusing to install it", release.version));
        }
        // No level is stripped because finishJdk needs the archive's single top folder.
        return Asset{.url = package.link,
                     .file_name = package.name,
                     .stripLevels = 0,
                     .max_bytes = kArchiveLimit,
                     .format = ArchiveFormat::tar_gz};
    }

    // Compares the hash first and fetches the signature afterwards. The proof names the key
    // fingerprint that the signature check returned.
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset&,
                                          const std::filesystem::path& archive, std::string_view sha256) const override {
        Package package = recordedPackage(release);
        if (!package.checksum) {
            throw Error::message(
                fmt::format("Temurin {} has no published checksum; refusing to install it", release.version));
        }
        std::string expected = checksums::parseSha256(*package.checksum);
        VerificationProof checksum = checksums::compareSha256(sha256, expected, kSource);
        const std::string noSignature =
            fmt::format("Temurin {} has no published signature; refusing to install it", release.version);
        if (!package.signatureLink) throw Error::message(noSignature);
        // recordedPackage tests the archive link but not this one, so it needs its own test before
        // the fetch.
        checkLinkHost(*package.signatureLink);
        auto signature = http::getBytes(*context.http, *package.signatureLink);
        // A link whose file is not there is reported just like a missing link.
        if (!signature) throw Error::message(noSignature);
        struct stat st {};
        if (::stat(archive.c_str(), &st) != 0) throw Error::io(errno);
        // Measured on the file on disk; the shift by 20 turns the limit into 512 for the message.
        if (static_cast<uint64_t>(st.st_size) > kArchiveLimit) {
            throw Error::message(fmt::format("the JDK archive is larger than {} MiB", kArchiveLimit >> 20));
        }
        // The archive is hashed as it is read rather than held in memory.
        std::string fingerprint = verifyFileSignature(config().trust.adoptiumKey, *signature, archive,
                                                        "checking the signature of the JDK archive");
        return {checksum, fmt::format("{} signed by Adoptium release key {}", package.name, fingerprint)};
    }

    void finishInstall(const std::filesystem::path& staging, const Release&) const override {
        // No fetch context is passed here, so the layout is chosen from the configured install
        // target.
        finishJdk(staging, targets::isApple(config().installTarget));
    }


};

} // namespace

const Provider& provider() {
    static const Java java;
    return java;
}

// Keeps the numeric parts of the build after the plus sign: "21.0.2+13.0.LTS" gives 13 and 0,
// loses the trailing 0 and becomes "21.0.2+13". A single 0 stays, so "17.0.1+0" is unchanged, and
// "21+LTS" becomes "21".
std::string versionName(std::string_view semver) {
    size_t plus = semver.find('+');
    std::string core(semver.substr(0, plus));
    if (plus == std::string_view::npos) return core;
    // These are views into the caller's text, joined into a new string before returning.
    std::vector<std::string_view> pieces;
    std::string_view build = semver.substr(plus + 1);
    while (true) {
        size_t dot = build.find('.');
        std::string_view piece = build.substr(0, dot);
        if (!piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos) {
            pieces.push_back(piece);
        }
        if (dot == std::string_view::npos) break;
        build.remove_prefix(dot + 1);
    }
    while (pieces.size() > 1 && pieces.back() == "0") pieces.pop_back();
    if (pieces.empty()) return core;
    return fmt::format("{}+{}", core, fmt::join(pieces, "."));
}

// Applies the same row rule as the live listing to one page of text, without fetching and without
// adding context to errors.
std::vector<Release> releasesFromPage(std::string_view text, uint32_t target) {
    json doc = json_read::parse(text);
    json_read::arrayValue(doc);
    std::vector<Release> out;
    for (const auto& row : doc) {
        if (auto release = fromRow(row, target)) out.push_back(std::move(*release));
    }
    return out;
}

void checkLinkHost(std::string_view url) {
    // The closing slash matters: without it an owner whose name merely starts with "adoptium"
    // would match.
    const std::string prefix = config().githubDownloadBase + "/adoptium/";
    if (!url.starts_with(prefix) || hasWhiteSpace(url)) {
        throw Error::message(fmt::format("the Adoptium API points outside {}/adoptium: {}", webHost(), url));
    }
}

// Throws unless the record exists, its link passes checkLinkHost and the link's last part equals
// the package name, so the name shown and stored is that of the file fetched.
Package recordedPackage(const Release& release) {
    if (!release.extra) {
        throw Error::message(fmt::format("Java {} has no archive recorded; run with --refresh", release.version));
    }
    Package package = errors::context("reading the cached release's download details",
                                      [&] { return readPackage(json_read::parse(*release.extra)); });
    checkLinkHost(package.link);
    size_t slash = package.link.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(package.link)
                                                       : std::string_view(package.link).substr(slash + 1);
    if (last != package.name) {
        throw Error::message(
            fmt::format("the Adoptium package {} does not match its link {}", package.name, package.link));
    }
    return package;
}

void moveEntry(const fs::path& from, const fs::path& to) {
    struct stat st {};
    // rename would silently replace an existing file, so the target is looked up first. lstat also
    // notices a symbolic link that leads nowhere.
    if (::lstat(to.c_str(), &st) == 0) {
        throw Error::message(fmt::format("{} is in the way", store::display(to)));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw errors::ioErrorWithContext(
            errno, fmt::format("moving {} to {}", store::display(from), store::display(to)));
    }
}

// Turns jdk/bin into bin, or on a Mac jdk/Contents/Home/bin into bin plus a Contents folder. The
// layout is checked before the first move, but a failure after that leaves staging partly
// rearranged.
void finishJdk(const fs::path& staging, bool macBundle) {
    std::vector<fs::path> folders;
    {
        FolderHandle dir = openFolder(staging.c_str());
        if (!dir) throw Error::io(errno);
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            fs::path path = staging / entry->d_name;
            // Some file systems report no entry type, so only those entries cost an extra lstat.
            bool folder = entry->d_type == DT_UNKNOWN ? isFolderNoFollow(path) : entry->d_type == DT_DIR;
            if (folder) folders.push_back(path);
        }
    }
    // Plain files beside the folder are not counted and stay where they are.
    if (folders.size() != 1) {
        throw Error::message("the JDK archive does not hold exactly one folder");
    }
    const fs::path d = folders.front();
    const fs::path contents = d / "Contents";
    const fs::path home = macBundle ? contents / "Home" : d;
    struct stat st {};
    if (::stat((home / "bin").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw Error::message(macBundle ? "the JDK archive has no Contents/Home/bin" : "the JDK archive has no bin");
    }
    // Names are gathered before the moves, since renaming entries out of a folder while reading it
    // could upset the listing.
    std::vector<std::string> names;
    {
        FolderHandle dir = openFolder(home.c_str());
        if (!dir) throw Error::io(errno);
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
    }
    for (const auto& name : names) {
        // An entry named like the archive's top folder, or like an item already in staging, stops
        // here as being in the way.
        moveEntry(home / name, staging / name);
    }
    if (macBundle) {
        // Home is empty by now; it has to go so that the link made below can take its name.
        if (::rmdir(home.c_str()) != 0) throw Error::io(errno);
        moveEntry(contents, staging / "Contents");
        // The link is relative to Contents, so Contents/Home leads to the install folder and still
        // does after staging is renamed.
        if (::symlink("..", (staging / "Contents/Home").c_str()) != 0) throw Error::io(errno);
    }
    // rmdir takes only an empty folder, so it also proves that nothing was left behind in the
    // archive's top folder.
    if (::rmdir(d.c_str()) != 0) {
        throw errors::ioErrorWithContext(errno, "the JDK archive holds more than Contents");
    }
}

} // namespace quillfen::runtimes::providers::java

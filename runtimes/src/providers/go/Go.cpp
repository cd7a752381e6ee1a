/*
 * Reads Go's release index, picks one archive per release for the target, and checks and trims the
 * download. The file name and hash chosen while listing are stored with the release, and asset,
 * verify and checkSignatures read them back through recorded, so the index is not fetched again.
 * An archive must agree with the index, with its own ".sha256" file and with Go's checksum
 * database. Signature checks apply to the Mac archives that hasSignatures accepts, and use the
 * folder layout left after one level is stripped.
 */
#include "runtimes/src/providers/go/Go.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Steps.hpp"
#include "runtimes/src/sumdb/Sumdb.hpp"

namespace quillfen::runtimes::providers::go {

namespace {

class Go final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("go"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
    std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                    const Release& release) const override;
};

} // namespace

namespace fs = std::filesystem;

namespace {

// Top-level folders that finishInstall removes from the unpacked tree; bin and pkg/tool must stay
// out of this list because checkSignatures reads them.
constexpr std::string_view kLeftOut[] = {".github", "api", "doc", "misc", "test"};

std::string hostOf(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    return std::string(url.substr(0, url.find('/')));
}

// The archive's file name and SHA-256 recorded by the listing.
std::pair<std::string, std::string> recorded(const Release& release) {
    auto [file, sha] = noArchiveError(release, "Go");
    return {file, checksums::parseSha256(sha)};
}

File readFile(const nlohmann::json& value) {
    json_read::objectValue(value, "struct File");
    File file;
    file.filename = json_read::string_value(json_read::required(value, "filename"));
    file.os = json_read::string_value(json_read::required(value, "os"));
    file.arch = json_read::string_value(json_read::required(value, "arch"));
    // The hash may be absent from an entry, which then reads as an empty string instead of failing
    // the whole index.
    file.sha256 = json_read::optionalString(value, "sha256").value_or("");
    file.kind = json_read::string_value(json_read::required(value, "kind"));
    return file;
}

} // namespace

const Provider& provider() {
    static const Go instance;
    return instance;
}

// Follows the configured site, so errors and proofs name the host that was really asked.
std::string releaseIndexName() { return hostOf(config().goDownloadSite) + "'s release index"; }

// One malformed row or file entry throws and gives up the whole index; no partial list is
// returned.
std::vector<Row> read_rows(std::string_view text) {
    auto doc = json_read::parse(text);
    std::vector<Row> rows;
    for (const auto& value : json_read::arrayValue(doc)) {
        json_read::objectValue(value, "struct Row");
        Row row;
        row.version = json_read::string_value(json_read::required(value, "version"));
        row.stable = json_read::bool_value(json_read::required(value, "stable"));
        for (const auto& file : json_read::arrayValue(json_read::required(value, "files"))) {
            row.files.push_back(readFile(file));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Error readingError(const fs::path& path, int errnum) {
    return errors::ioErrorWithContext(errnum, "reading " + store::display(path));
}

// Decides from the file name first, then the version. The arm64 Mac archives count as signed
// whatever the version.
bool hasSignatures(std::string_view fileName, std::string_view version) {
    if (fileName.ends_with(".darwin-arm64.tar.gz")) {
        return true;
    }
    // Linux builds carry no Apple signature; Intel Mac builds only from these releases on.
    if (!fileName.ends_with(".darwin-amd64.tar.gz")) {
        return false;
    }
    // Two release lines have their own starting points: 1.12.13 passes by the second test and
    // 1.13.4 by the first, but 1.13.3 fails both, being below 1.13.4 and outside 1.12.
    return version::compare(version, "1.13.4") >= 0 ||
           (version.starts_with("1.12.") && version::compare(version, "1.12.13") >= 0);
}

std::vector<Release> Go::releases(FetchContext& context) const {
    const std::string name = releaseIndexName();
    auto text = http::getText(*context.http, config().goDownloadSite + "/dl/?mode=json&include=all");
    if (!text) {
        throw Error::message(fmt::format("{} is not published (404)", name));
    }
    auto rows = errors::context("reading " + name, [&] { return read_rows(*text); });
    std::vector<Release> out;
    for (const auto& row : rows) {
        // A row with no archive for this target is left out of the list and is not an error.
        if (auto release = pickArchive(row, context.target)) {
            out.push_back(std::move(*release));
        }
    }
    return out;
}

// Stripping one level takes off the archive's top folder, so later steps find bin directly under
// staging.
Asset Go::asset(FetchContext&, const Release& release) const {
    auto [file, sha] = recorded(release);
    return Asset{.url = config().goArchiveBase + "/" + http::encodePathSegment(file),
                 .file_name = file,
                 .stripLevels = 1,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

// Collects three proofs over the same download: the index hash, the separately published hash and
// the checksum database. A missing ".sha256" file stops the install even when the index has a
// hash.
std::vector<VerificationProof> Go::verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const fs::path& archive, std::string_view sha256) const {
    auto [file, expected] = recorded(release);
    auto text = http::getText(*context.http, asset.url + ".sha256");
    if (!text) {
        throw Error::message(fmt::format("Go {} has no published checksum; refusing to install it", release.version));
    }
    // Only the first word is used, so a file name after the hash does no harm. An empty file hands
    // an empty text to the parser.
    auto words = platform::whiteSpaceWords(*text);
    std::string published = checksums::parseSha256(words.empty() ? std::string_view() : words[0]);
    std::vector<VerificationProof> proofs;
    proofs.push_back(checksums::compareSha256(sha256, expected, releaseIndexName()));
    proofs.push_back(checksums::compareSha256(sha256, published, asset.file_name + ".sha256"));
    // The form Go uses for toolchain module versions: 1.22.3 on an Apple target whose archiveArch
    // is arm64 gives "v0.0.1-go1.22.3.darwin-arm64".
    std::string moduleVersion =
        fmt::format("v0.0.1-go{}.{}-{}", release.version, targets::isApple(context.target) ? "darwin" : "linux",
                    archiveArch(context.target));
    proofs.push_back(errors::context(fmt::format("checking Go {} against Go's checksum database", release.version),
                                     [&] { return sumdb::verifyGoArchive(*context.http, archive, moduleVersion); }));
    return proofs;
}

void Go::finishInstall(const fs::path& staging, const Release&) const {
    for (auto name : kLeftOut) {
        fs::path path = staging / name;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link with one of these names is left
        // alone and its target is not removed. A missing folder is normal, as releases differ in
        // what they ship; other errors stop the install.
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            throw readingError(path, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            store::removeTree(path);
        }
    }
}

// No proof is added for an archive without signatures, which is not a failure. Otherwise the
// counts from both folders are added into one proof, and a failure in either is reported under the
// same release label.
std::vector<VerificationProof> Go::checkSignatures(const fs::path& staging, const Release& release) const {
    auto [file, sha] = recorded(release);
    if (!hasSignatures(file, release.version)) {
        return {};
    }
    uint64_t count = errors::context(fmt::format("checking the code signatures of Go {}", release.version), [&] {
        return codesign::verifyMachoFiles(staging / "bin", kTeam) +
               codesign::verifyMachoFiles(staging / "pkg/tool", kTeam);
    });
    return {fmt::format("{} programs in bin/ and pkg/tool/: Developer ID Application signature of Google (team {}, "
                        "codesign --verify --strict)",
                        count, kTeam)};
}

} // namespace quillfen::runtimes::providers::go

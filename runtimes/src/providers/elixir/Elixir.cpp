/*
 * Provides Elixir: lists its GitHub releases, picks the zip that suits the installed Erlang and
 * checks the download. releasesFromGithub records the OTP majors a release is built for as JSON in
 * Release::extra; asset reads them back through readExtra, and chooseOtp weighs them against the
 * Erlang that erlangInstall selects. verify recovers the major from the file name and asks for
 * both a published checksum and a GitHub attestation. runtimePaths selects the Erlang again with
 * erlangInstall, so it follows the pin and the installed versions of that moment. An Erlang must
 * be installed before asset or runtimePaths can succeed.
 */
#include "runtimes/src/providers/elixir/Elixir.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Checksums.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::providers::elixir {

namespace {

// Has no fields of its own; what asset needs from releases travels inside the Release.
class Elixir final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("elixir"); }
    std::vector<Release> releases(FetchContext& context) const override;
    // The newest zip whose OTP major the installed Erlang can run.
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    std::vector<std::filesystem::path> runtimePaths(const std::filesystem::path& storeRoot,
                                                     const platform::UserPaths& paths) const override;
};

} // namespace

namespace {

// False for empty text, which is how releaseVersion catches "1..2" and a trailing dot.
bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two or more dot-separated digit runs, then optionally "-" and a suffix without "latest".
bool releaseVersion(std::string_view v) {
    std::string_view numeric = v;
    // Splits at the first dash: "1.18.0-rc.1" gives the suffix "rc.1" and the numeric part
    // "1.18.0", whose three groups pass. A lone "1" has one group and fails.
    if (size_t dash = v.find('-'); dash != std::string_view::npos) {
        std::string_view suffix = v.substr(dash + 1);
        if (suffix.empty() || suffix.find("latest") != std::string_view::npos) return false;
        numeric = v.substr(0, dash);
    }
    size_t groups = 0;
    for (size_t at = 0;;) {
        size_t dot = numeric.find('.', at);
        if (!digits(numeric.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at))) return false;
        ++groups;
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    return groups >= 2;
}

// Reads back the JSON that releasesFromGithub wrote. A release without it cannot be matched to an
// Erlang, so the user is told to refresh.
std::vector<uint32_t> readExtra(const Release& release) {
    if (!release.extra) {
        throw Error::message(fmt::format("Elixir {} has no archive recorded; run with --refresh", release.version));
    }
    return errors::context("reading the cached release's download details", [&] {
        auto doc = json_read::parse(*release.extra);
        if (!doc.is_object() || !doc.contains("otp") || !doc["otp"].is_array()) {
            throw Error::decode("missing field `otp`");
        }
        std::vector<uint32_t> otp;
        for (const auto& n : doc["otp"]) {
            // The type test refuses negative numbers and fractions. The value is compared at 64
            // bits before narrowing, since 4294967296 would otherwise turn into 0.
            if (!n.is_number_unsigned() || n.get<uint64_t>() > UINT32_MAX) throw Error::decode("an OTP major is not a u32");
            otp.push_back(n.get<uint32_t>());
        }
        return otp;
    });
}

// Empty when keep accepts nothing. Of versions that compare equal, the later one in the list wins.
std::string greatest(const std::vector<std::string>& versions, bool (*keep)(std::string_view)) {
    std::string best;
    for (const auto& v : versions) {
        if (keep(v) && (best.empty() || version::compare(v, best) >= 0)) best = v;
    }
    return best;
}

} // namespace

// Puts back the "v" that releasesFromGithub strips from the tag: 1.18.2 gives refs/tags/v1.18.2.
attest::SignerPolicy signerPolicy(std::string_view version) {
    return {"elixir-lang", "elixir", {".github/workflows/release.yml"}, fmt::format("refs/tags/v{}", version),
            {"github-hosted"}};
}

std::vector<Release> releasesFromGithub(std::span<const GhRelease> list) {
    std::vector<Release> out;
    for (const auto& r : list) {
        if (r.draft || !r.tagName.starts_with("v")) continue;
        std::string v = r.tagName.substr(1);
        // Only the 1.18 line is offered because verify refuses the others; the two prefixes must
        // change together.
        if (!releaseVersion(v) || !version::isValidName(v) || !v.starts_with("1.18.")) continue;
        std::vector<uint32_t> otp;
        std::span<const GhAsset> rest(r.assets);
        while (auto n = nextOtpBuild(r, rest)) otp.push_back(*n);
        // Without an OTP build chooseOtp would have nothing to choose from, so the release is not
        // listed.
        if (otp.empty()) continue;
        // unique removes only neighbouring duplicates, so the sort must come first: 27, 25, 27
        // becomes 25, 27, 27 and then 25, 27.
        std::sort(otp.begin(), otp.end());
        otp.erase(std::unique(otp.begin(), otp.end()), otp.end());
        out.push_back(Release{.version = v,
                              .prerelease = version::isPrerelease(v),
                              .aliases = {},
                              .date = r.publishedAt,
                              .extra = nlohmann::json{{"otp", otp}}.dump()});
    }
    return out;
}

std::vector<Release> Elixir::releases(FetchContext& context) const {
    auto list = http::githubList(*context.http, "elixir-lang", "elixir");
    return releasesFromGithub(list);
}

// Prefers the newest version matching the pin, then the newest that is not a prerelease. A pin
// that matches nothing installed is passed over without an error.
std::string erlangInstall(const std::filesystem::path& storeRoot, const std::optional<std::string>& pin) {
    auto installed = store::installedVersions(storeRoot, "erlang");
    if (installed.empty()) {
        throw Error::message(
            "Elixir runs on Erlang, and no Erlang is installed: run `quillfen runtime install erlang` first");
    }
    if (pin) {
        std::string best;
        for (const auto& v : installed) {
            if (version::matches(*pin, v) && (best.empty() || version::compare(v, best) >= 0)) best = v;
        }
        if (!best.empty()) return best;
    }
    std::string release = greatest(installed, [](std::string_view v) { return !version::isPrerelease(v); });
    // Reached with an empty release when only prereleases are installed; back() is valid because
    // the empty list has already thrown.
    return release.empty() ? installed.back() : release;
}

std::string formatOtpList(const std::vector<uint32_t>& otp) {
    std::string out;
    for (uint32_t n : otp) {
        if (!out.empty()) out += ", ";
        out += std::to_string(n);
    }
    return out;
}

// Picks the highest build major that is not above the installed one. With builds 25, 26 and 27,
// Erlang 26.2.1 gets 26 and 28.0 gets 27, while 24.3 throws.
uint32_t chooseOtp(std::string_view version, const std::vector<uint32_t>& otp, std::string_view erlang) {
    // Cuts at the first dot or dash, so "27-rc1" gives "27"; with neither, the whole text is the
    // major.
    std::string_view head = erlang.substr(0, erlang.find_first_of(".-"));
    uint32_t major = 0;
    auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), major);
    // digits refuses an empty head or stray letters, and ec a number too large for 32 bits.
    if (!digits(head) || ec != std::errc() || end != head.data() + head.size()) {
        throw Error::message(fmt::format("cannot tell the OTP major of the installed Erlang {}", erlang));
    }
    std::optional<uint32_t> chosen;
    for (uint32_t n : otp) {
        if (n <= major && (!chosen || n > *chosen)) chosen = n;
    }
    if (!chosen) {
        throw Error::message(fmt::format(
            "Elixir {} is built for OTP {} only, and the Erlang it would run on is {} (OTP {}): install a newer "
            "Erlang (`quillfen runtime install erlang`) or pick another Elixir",
            version, formatOtpList(otp), erlang, major));
    }
    return *chosen;
}

Asset Elixir::asset(FetchContext& context, const Release& release) const {
    auto otp = readExtra(release);
    // paths is optional in the context, and both the store's root and the pin come from it, so it
    // is tested before being dereferenced.
    if (context.paths == nullptr) {
        throw Error::message("the Erlang Elixir would run on cannot be found without the user's folders");
    }
    const platform::UserPaths& paths = *context.paths;
    std::string erlang = erlangInstall(store::root(paths), pins::globalPin(paths, "erlang"));
    uint32_t n = chooseOtp(release.version, otp, erlang);
    // verify parses the major back out of this name, so the pattern must stay one that
    // parseOtpMajor accepts.
    std::string zip = fmt::format("elixir-otp-{}.zip", n);
    return Asset{.url = fmt::format("{}/v{}/{}", githubDownloadBase("elixir-lang", "elixir"),
                                    http::encodePathSegment(release.version), zip),
                 .file_name = zip,
                 .stripLevels = 0,
                 .max_bytes = 256ull * 1024 * 1024,
                 .format = ArchiveFormat::zip};
}

// The name and version tests need no network and come first. An error from the checksum or the
// attestation is not caught here, so proofs are returned only when both calls have completed.
std::vector<VerificationProof> Elixir::verify(FetchContext& context, const Release& release, const Asset& asset,
                                              const std::filesystem::path& archive, std::string_view sha256) const {
    auto n = parseOtpMajor(asset.file_name);
    if (!n) {
        throw Error::message("the download is not an `elixir-otp-N.zip`");
    }
    // Repeats the filter of releasesFromGithub, so a Release that did not come through it is
    // refused too.
    if (!release.version.starts_with("1.18.")) {
        throw Error::message(fmt::format(
            "Elixir {} publishes no attestation of its zips (only the 1.18 line does); refusing to install it",
            release.version));
    }
    auto checksum = checksums::verifyPublished(*context.http, fmt::format("Elixir {}", release.version), asset,
                                                ".sha256sum", sha256);
    std::vector<VerificationProof> proofs;
    proofs.push_back(fmt::format("{} is the build for Erlang/OTP {}", asset.file_name, *n));
    proofs.push_back(checksum);
    proofs.push_back(
        attest::verifyGithubAttestations(context, archive, sha256, signerPolicy(release.version)));
    return proofs;
}

std::vector<std::filesystem::path> Elixir::runtimePaths(const std::filesystem::path& storeRoot,
                                                         const platform::UserPaths& paths) const {
    std::string erlang = erlangInstall(storeRoot, pins::globalPin(paths, "erlang"));
    // The version becomes a folder name in the path below, so it is validated before being joined.
    version::validateName(erlang);
    return {storeRoot / "erlang" / erlang / "bin"};
}

// The instance is built on the first call, which C++ makes thread-safe, and the reference stays
// valid until the program exits.
const Provider& provider() {
    static const Elixir instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::elixir

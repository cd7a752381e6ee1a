/*
 * Serves the .NET SDK from Microsoft's signed release metadata. The index names the channels, each
 * channel's file names its SDKs, and each SDK becomes a Release whose extra holds the download URL
 * and SHA-512 separated by a space. asset and verify later read that extra back through sdkFile,
 * which checks it again, so neither fetches metadata itself. Channel results are cached on disk
 * under a key built from the index entry. After unpacking, finishInstall must run on the tree to
 * add bin; the signature check reads the program at the top of the tree.
 */
#include "runtimes/src/providers/dotnet/Dotnet.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.hpp"
#include "platform/Strings.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/codesign/Codesign.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Steps.hpp"
#include "runtimes/src/providers/dotnet/SignedMetadata.hpp"

namespace quillfen::runtimes::providers::dotnet {

namespace {

class Dotnet final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("dotnet"); }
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

constexpr std::string_view kIndexLabel = ".NET's releases-index.json";
constexpr std::string_view kSource = ".NET's signed releases.json";
// Versions that compare below this one get no signature proof from checkSignatures, and no error
// either.
constexpr std::string_view kFirstSigned = "6.0.100-rc.2.21505.57";

// 64 bytes make 128 hex digits. Upper case is refused, so callers lower the text first.
bool isSha512(std::string_view text) {
    return text.size() == 128 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string archiveName(std::string_view version, uint32_t target) {
    return fmt::format("dotnet-sdk-{}-{}.tar.gz", version, runtimeId(target));
}

std::optional<std::string> optionalMember(const nlohmann::json& object, std::string_view key) {
    return json_read::optionalString(object, key);
}

// Treats a null member like a missing one. The pointer refers into object, which has to outlive
// its use.
const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The SDK's release, or none when it has no acceptable file.
std::optional<Release> sdkRelease(const nlohmann::json& sdk, const std::optional<std::string>& date,
                                  uint32_t target) {
    json_read::objectValue(sdk, "struct Sdk");
    auto version = optionalMember(sdk, "version");
    // An SDK without a usable version is skipped, so one odd entry doesn't cost the rest of the
    // channel.
    if (!version || !version::isValidName(*version)) {
        return std::nullopt;
    }
    // The URL's last segment must equal this name, which ties the file to both this version and
    // this target.
    const std::string name = archiveName(*version, target);
    const nlohmann::json* files = optionalValue(sdk, "files");
    if (files == nullptr) {
        return std::nullopt;
    }
    for (const auto& file : json_read::arrayValue(*files)) {
        json_read::objectValue(file, "struct SdkFile");
        auto rid = optionalMember(file, "rid");
        auto url = optionalMember(file, "url");
        auto hash = optionalMember(file, "hash");
        if (!rid || !url || *rid != runtimeId(target)) {
            continue;
        }
        try {
            // A URL that fails the check rules out this file only, and a later one for the same
            // target may still serve.
            checkDownloadUrl(*url, name);
        } catch (const Error&) {
            continue;
        }
        if (!hash) {
            continue;
        }
        std::string digest = platform::lowerAscii(*hash);
        // Unlike a missing hash, which moves on to the next file, a malformed one drops the whole
        // SDK.
        if (!isSha512(digest)) {
            return std::nullopt;
        }
        Release release;
        release.version = *version;
        release.prerelease = version::isPrerelease(*version);
        release.date = date;
        // checkDownloadUrl has refused spaces in the URL, so the first space in extra is sure to
        // be this separator when sdkFile splits it.
        release.extra = *url + " " + digest;
        return release;
    }
    return std::nullopt;
}

// Returns the cached list only if it was stored under the same key and each release still passes
// the checks; otherwise none, which makes channelReleases fetch anew.
std::optional<std::vector<Release>> readCache(const fs::path& path, const std::string& key, uint32_t target) {
    try {
        auto file = platform::RegularFile::read(path, 64ll * 1024 * 1024);
        if (!file) {
            return std::nullopt;
        }
        auto doc = json_read::parse(file->data);
        // A different key means the index entry, or the target, has changed since the file was
        // written.
        if (json_read::string_value(json_read::required(doc, "key")) != key) {
            return std::nullopt;
        }
        auto releases = Release::deserializeListValue(json_read::required(doc, "releases"));
        for (const auto& release : releases) {
            version::validateName(release.version);
            // Called for its exceptions alone: the cache is a plain file on disk, so its URLs and
            // digests are held to the same rules as fetched ones. One failing release discards the
            // whole cache.
            sdkFile(release, target);
        }
        return releases;
    } catch (...) {
        // A cache that does not fit is fetched again.
        return std::nullopt;
    }
}

// Hashes in 64 KiB pieces, so an archive of up to a gigabyte never has to fit in memory.
std::string sha512File(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwIo("opening " + store::display(path), errno);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr);
    std::vector<char> buffer(65536);
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // An interrupted read has consumed nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, as close may overwrite errno.
            int err = errno;
            ::close(fd);
            throw Error::io(err);
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return util::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// lstat doesn't follow links, so a symbolic link counts as not regular even when it points to a
// regular file.
bool isRegular(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void link(const char* target, const fs::path& path, std::string_view context) {
    if (::symlink(target, path.c_str()) != 0) {
        throw errors::ioErrorWithContext(errno, std::string(context));
    }
}

} // namespace

const Provider& provider() {
    static const Dotnet instance;
    return instance;
}

std::string_view runtimeId(uint32_t target) {
    switch (target) {
    case targets::apple_silicon: return "osx-arm64";
    case targets::linux_x86_64: return "linux-x64";
    case targets::linux_arm64: return "linux-arm64";
    default: return "osx-x64";
    }
}

// The channel version and file URL are required, and a missing one fails the whole index. The
// latest-* members are optional, as they only feed the cache key.
std::vector<Channel> readIndex(std::string_view text) {
    auto doc = json_read::parse(text);
    json_read::objectValue(doc, "struct Index");
    std::vector<Channel> channels;
    for (const auto& value : json_read::arrayValue(json_read::required(doc, "releases-index"))) {
        json_read::objectValue(value, "struct Channel");
        Channel channel;
        channel.channelVersion = json_read::string_value(json_read::required(value, "channel-version"));
        channel.latestRelease = optionalMember(value, "latest-release");
        channel.latestSdk = optionalMember(value, "latest-sdk");
        channel.latestReleaseDate = optionalMember(value, "latest-release-date");
        channel.releasesJson = json_read::string_value(json_read::required(value, "releases.json"));
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::vector<Release> readChannel(std::string_view text, uint32_t target) {
    auto doc = json_read::parse(text);
    json_read::objectValue(doc, "struct ChannelFile");
    std::vector<Release> out;
    for (const auto& rel : json_read::arrayValue(json_read::required(doc, "releases"))) {
        json_read::objectValue(rel, "struct Rel");
        auto date = optionalMember(rel, "release-date");
        // Both the single "sdk" and the "sdks" list are read, since a release may have either. An
        // SDK named in both is added twice; nothing here removes duplicates.
        if (const nlohmann::json* sdk = optionalValue(rel, "sdk")) {
            if (auto release = sdkRelease(*sdk, date, target)) {
                out.push_back(std::move(*release));
            }
        }
        if (const nlohmann::json* sdks = optionalValue(rel, "sdks")) {
            for (const auto& sdk : json_read::arrayValue(*sdks)) {
                if (auto release = sdkRelease(sdk, date, target)) {
                    out.push_back(std::move(*release));
                }
            }
        }
    }
    return out;
}

// Any change to the index entry, such as a new latest SDK, gives a new key and so a new fetch. The
// target is included because the cached releases hold URLs for one platform, while the cache
// file's name has only the channel.
std::string cacheKey(const Channel& channel, uint32_t target) {
    return fmt::format("signed {} {} {} {} {} {}", runtimeId(target), channel.channelVersion,
                       channel.latestRelease.value_or(""), channel.latestSdk.value_or(""),
                       channel.latestReleaseDate.value_or(""), channel.releasesJson);
}

// Accepts a URL only if it is plain HTTPS, on one of the two configured hosts, with a simple path
// that ends in fileName. It returns nothing and throws otherwise, so callers use it as a gate
// before fetching or storing a URL.
void checkDownloadUrl(std::string_view url, std::string_view fileName) {
    const std::string shown = runtimes::quoted(std::string(url));
    if (!url.starts_with("https://")) {
        throw Error::message(fmt::format("the .NET metadata names a URL that is not HTTPS: {}", shown));
    }
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        // Keeps the splitting below honest: '@' could put a user name before the real host, '?'
        // and '#' would end the path early, '%' could hide a dot or slash, and some parsers read a
        // backslash as a slash.
        if (b < 0x21 || b > 0x7E || c == '#' || c == '%' || c == '?' || c == '@' || c == '\\') {
            throw Error::message(fmt::format("the .NET metadata names an unusual URL: {}", shown));
        }
    }
    std::string_view rest = url.substr(8);
    size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    const auto& hosts = config().dotnetHosts;
    if (host != hosts[0] && host != hosts[1]) {
        throw Error::message(fmt::format(
            "the .NET metadata points to {}, which is not one of Microsoft's download hosts ({}, {})",
            runtimes::quoted(std::string(host)), hosts[0], hosts[1]));
    }
    // A URL with no slash after the host gets an empty path, which the loop refuses as an empty
    // segment.
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    std::string_view last;
    while (true) {
        // Walks the segments: "a/b/sdk.tar.gz" gives "a", "b" and "sdk.tar.gz", the last staying
        // in last. Double slashes and a trailing slash show up as empty segments.
        size_t next = path.find('/');
        std::string_view segment = path.substr(0, next);
        if (segment.empty() || segment == "." || segment == "..") {
            throw Error::message(fmt::format("the .NET metadata names an unusual URL: {}", shown));
        }
        last = segment;
        if (next == std::string_view::npos) {
            break;
        }
        path.remove_prefix(next + 1);
    }
    if (last != fileName) {
        throw Error::message(fmt::format("the .NET metadata gives {} for {}", shown, fileName));
    }
}

// Splits extra into URL and digest and checks both against the release's version and the target. A
// release recorded for another platform therefore throws, because its archive name differs.
std::pair<std::string, std::string> sdkFile(const Release& release, uint32_t target) {
    auto [url, digest] = noArchiveError(release, ".NET SDK");
    checkDownloadUrl(url, archiveName(release.version, target));
    std::string lowered = platform::lowerAscii(digest);
    if (!isSha512(lowered)) {
        throw Error::message(fmt::format("the published checksum is not a SHA-512: {}", runtimes::quoted(lowered)));
    }
    return {url, lowered};
}

std::vector<Release> channelReleases(FetchContext& context, const Channel& channel) {
    // channelVersion becomes a file name here, so it must have passed validateName, as
    // Dotnet::releases sees to before calling.
    const fs::path cache = context.cacheDir / "dotnet" / "channels" / (channel.channelVersion + ".json");
    const std::string key = cacheKey(channel, context.target);
    if (auto cached = readCache(cache, key, context.target)) {
        return *cached;
    }
    const std::string label = fmt::format("the .NET {} channel's releases.json", channel.channelVersion);
    // The current time is passed along with the request, taken from the context's clock instead of
    // the system's.
    std::string text = fetchSignedMetadata(*context.http, channel.releasesJson, label,
                                             store::unixNow(*context.clock));
    auto releases = errors::context(label, [&] {
        return errors::context(fmt::format("reading {}", kSource), [&] { return readChannel(text, context.target); });
    });
    // Has the two members readCache requires. The key goes through the JSON library for its
    // quoting, as it holds text from the index.
    std::string document = "{\"key\":" + nlohmann::json(key).dump() + ",\"releases\":";
    Release::serializeSeq(releases, document);
    document += '}';
    try {
        store::writeAtomically(cache, document);
    } catch (const Error&) {
        // An unwritten cache only costs a later fetch.
    }
    return releases;
}

std::vector<Release> Dotnet::releases(FetchContext& context) const {
    std::string text = fetchSignedMetadata(*context.http, config().dotnetIndexUrl, kIndexLabel,
                                             store::unixNow(*context.clock));
    const std::string reading = fmt::format("reading {}", kIndexLabel);
    auto channels = errors::context(reading, [&] { return readIndex(text); });
    // All channels are checked before the first is fetched, so a bad name or URL anywhere in the
    // index fails the listing before a cache path or request is made from it.
    for (const auto& channel : channels) {
        errors::context(reading, [&] { version::validateName(channel.channelVersion); });
        errors::context(fmt::format("the .NET {} channel", channel.channelVersion),
                        [&] { checkDownloadUrl(channel.releasesJson, "releases.json"); });
    }
    std::vector<Release> all;
    for (const auto& channel : channels) {
        auto releases = channelReleases(context, channel);
        all.insert(all.end(), releases.begin(), releases.end());
    }
    return all;
}

Asset Dotnet::asset(FetchContext& context, const Release& release) const {
    auto [url, digest] = sdkFile(release, context.target);
    // Nothing is stripped, since finishInstall looks for dotnet and sdk directly under staging.
    return Asset{.url = url,
                 .file_name = archiveName(release.version, context.target),
                 .stripLevels = 0,
                 .max_bytes = 1024ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

// The SHA-256 passed in is left unused, because the metadata publishes SHA-512; the archive is
// read again from disk to compute that.
std::vector<VerificationProof> Dotnet::verify(FetchContext& context, const Release& release, const Asset&,
                                              const fs::path& archive, std::string_view) const {
    auto [url, expected] = sdkFile(release, context.target);
    std::string digest = sha512File(archive);
    // A byte comparison suffices, as sdkFile returns the expected digest in lower case.
    if (digest != expected) {
        throw Error::message(fmt::format("the download does not match its SHA-512 from {} (expected {}, got {})",
                                         kSource, expected, digest));
    }
    return {fmt::format("sha512 {} matches {}", digest, kSource)};
}

void Dotnet::finishInstall(const fs::path& staging, const Release& release) const {
    if (!isRegular(staging / "dotnet")) {
        throw Error::message("the .NET archive has no `dotnet` program");
    }
    // Confirms that the archive holds the very SDK version asked for, and not just some dotnet
    // program.
    if (!isRegular(staging / "sdk" / release.version / "dotnet.dll")) {
        throw Error::message(fmt::format("the .NET archive does not hold SDK {}", release.version));
    }
    // mkdir also fails when bin exists, so the links below can't collide with files from the
    // archive.
    if (::mkdir((staging / "bin").c_str(), 0777) != 0) {
        throw errors::ioErrorWithContext(errno, "the .NET archive already has a `bin` folder");
    }
    // The program stays at the top, beside the sdk folder it needs, and bin only links to it. The
    // relative target keeps working when the whole tree is moved.
    link("../dotnet", staging / "bin/dotnet", "linking bin/dotnet");
    // dnx is optional: an archive without it installs with just the dotnet link.
    if (isRegular(staging / "dnx")) {
        link("../dnx", staging / "bin/dnx", "linking bin/dnx");
    }
}

// An empty result means that no signature was checked, either because the target isn't Apple's or
// because the version is older than kFirstSigned.
std::vector<VerificationProof> Dotnet::checkSignatures(const fs::path& staging, const Release& release) const {
    // Linux builds carry no Apple signature.
    if (!targets::isApple(config().installTarget) || version::compare(release.version, kFirstSigned) < 0) {
        return {};
    }
    uint64_t count = errors::context(fmt::format("checking the code signatures of .NET SDK {}", release.version), [&] {
        // Names the real program and not the link in bin, so this check doesn't depend on
        // finishInstall's links.
        codesign::verifyTeam(staging / "dotnet", kTeam);
        return codesign::verifyMachoFiles(staging, kTeam);
    });
    return {fmt::format("dotnet and {} Mach-O files in all: Developer ID Application signature of Microsoft "
                        "Corporation, team {} (codesign --verify --strict)",
                        count, kTeam)};
}

} // namespace quillfen::runtimes::providers::dotnet

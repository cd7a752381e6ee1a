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

constexpr uint64_t kArchiveLimit = 512ull * 1024 * 1024;
constexpr int kLastPage = 39;
constexpr std::string_view kSource = "the Adoptium API";

std::string_view processor(uint32_t target) { return targets::is_arm64(target) ? "aarch64" : "x64"; }
std::string_view os_word(uint32_t target) { return !targets::is_apple(target) ? "linux" : "mac"; }

std::string web_host() {
    std::string_view base = config().github_download_base;
    if (base.starts_with("https://")) base.remove_prefix(8);
    return std::string(base);
}

// The Unicode white space: ASCII's, then the UTF-8 forms of the others.
bool has_white_space(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    }
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    for (auto wide : kWide) {
        if (text.find(wide) != std::string_view::npos) return true;
    }
    return false;
}

Package read_package(const json& value) {
    json_read::object_value(value, "struct Package");
    Package package;
    package.name = json_read::string_value(json_read::required(value, "name"));
    package.link = json_read::string_value(json_read::required(value, "link"));
    package.checksum = json_read::optional_string(value, "checksum");
    package.signature_link = json_read::optional_string(value, "signature_link");
    return package;
}

std::string package_json(const Package& p) {
    auto text = [](const std::optional<std::string>& s) { return s ? json(*s).dump() : std::string("null"); };
    return fmt::format(R"({{"name":{},"link":{},"checksum":{},"signature_link":{}}})", json(p.name).dump(),
                       json(p.link).dump(), text(p.checksum), text(p.signature_link));
}

std::optional<Release> from_row(const json& row, uint32_t target) {
    json_read::object_value(row, "struct Row");
    std::optional<std::string> timestamp;
    timestamp = json_read::optional_string(row, "timestamp");
    const json& data = json_read::object_value(json_read::required(row, "version_data"), "struct VersionData");
    std::string semver = json_read::string_value(json_read::required(data, "semver"));
    std::vector<json> binaries;
    if (auto it = row.find("binaries"); it != row.end() && !it->is_null()) {
        json_read::array_value(*it);
        binaries.assign(it->begin(), it->end());
    }
    std::optional<Package> chosen;
    for (const auto& binary : binaries) {
        json_read::object_value(binary, "struct Binary");
        std::string arch = json_read::string_value(json_read::required(binary, "architecture"));
        std::string os = json_read::string_value(json_read::required(binary, "os"));
        std::string image = json_read::string_value(json_read::required(binary, "image_type"));
        std::optional<Package> package;
        if (auto it = binary.find("package"); it != binary.end() && !it->is_null()) package = read_package(*it);
        if (chosen || arch != processor(target) || os != os_word(target) || image != "jdk" || !package ||
            !package->name.ends_with(".tar.gz") || package->name.find('/') != std::string::npos) {
            continue;
        }
        try {
            check_link_host(package->link);
        } catch (const Error&) {
            continue;
        }
        chosen = std::move(package);
    }
    std::string name = version_name(semver);
    if (!version::is_valid_name(name) || !chosen) {
        return std::nullopt;
    }
    Release release;
    release.version = name;
    release.date = timestamp;
    release.extra = package_json(*chosen);
    release.prerelease = version::is_prerelease(name);
    return release;
}

bool is_folder_no_follow(const fs::path& path) {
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
        const std::string base = config().adoptium_api_base;
        const std::string url = base + "/info/available_releases";
        std::string text = http::get_json_text(*context.http, url);
        std::vector<uint32_t> features = errors::context("reading the JSON from " + http::redact_url(url), [&] {
            json doc = json_read::parse(text);
            json_read::object_value(doc, "struct Available");
            const json& list = json_read::required(doc, "available_releases");
            json_read::array_value(list);
            std::vector<uint32_t> out;
            for (const auto& n : list) out.push_back(static_cast<uint32_t>(json_read::unsigned_value(n, UINT32_MAX, "u32")));
            return out;
        });
        std::vector<Release> all;
        for (uint32_t feature : features) {
            for (int page = 0; page <= kLastPage; ++page) {
                std::string pageUrl = fmt::format(
                    "{}/assets/feature_releases/{}/ga?architecture={}&os={}&image_type=jdk&jvm_impl=hotspot"
                    "&vendor=eclipse&page_size=50&page={}",
                    base, feature, processor(context.target), os_word(context.target), page);
                auto body = http::get_text(*context.http, pageUrl);
                if (!body) break;
                json rows = errors::context("reading the Adoptium release list", [&] {
                    json doc = json_read::parse(*body);
                    json_read::array_value(doc);
                    return doc;
                });
                if (rows.empty()) break;
                for (const auto& row : rows) {
                    auto release = errors::context("reading the Adoptium release list", [&] { return from_row(row, context.target); });
                    if (release) all.push_back(std::move(*release));
                }
            }
        }
        return all;
    }

    Asset asset(FetchContext&, const Release& release) const override {
        Package package = recorded_package(release);
        if (!package.checksum || !package.signature_link) {
            throw Error::message(fmt::format(
                "Temurin {} has no published checksum or signature; refusing to install it", release.version));
        }
        return Asset{.url = package.link,
                     .file_name = package.name,
                     .strip_levels = 0,
                     .max_bytes = kArchiveLimit,
                     .format = ArchiveFormat::tar_gz};
    }

    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset&,
                                          const std::filesystem::path& archive, std::string_view sha256) const override {
        Package package = recorded_package(release);
        if (!package.checksum) {
            throw Error::message(
                fmt::format("Temurin {} has no published checksum; refusing to install it", release.version));
        }
        std::string expected = checksums::parse_sha256(*package.checksum);
        VerificationProof checksum = checksums::compare_sha256(sha256, expected, kSource);
        const std::string noSignature =
            fmt::format("Temurin {} has no published signature; refusing to install it", release.version);
        if (!package.signature_link) throw Error::message(noSignature);
        check_link_host(*package.signature_link);
        auto signature = http::get_bytes(*context.http, *package.signature_link);
        if (!signature) throw Error::message(noSignature);
        struct stat st {};
        if (::stat(archive.c_str(), &st) != 0) throw Error::io(errno);
        if (static_cast<uint64_t>(st.st_size) > kArchiveLimit) {
            throw Error::message(fmt::format("the JDK archive is larger than {} MiB", kArchiveLimit >> 20));
        }
        // The archive is hashed as it is read rather than held in memory.
        std::string fingerprint = verify_file_signature(config().trust.adoptium_key, *signature, archive,
                                                        "checking the signature of the JDK archive");
        return {checksum, fmt::format("{} signed by Adoptium release key {}", package.name, fingerprint)};
    }

    void finish_install(const std::filesystem::path& staging, const Release&) const override {
        finish_jdk(staging, targets::is_apple(config().install_target));
    }


};

} // namespace

const Provider& provider() {
    static const Java java;
    return java;
}

std::string version_name(std::string_view semver) {
    size_t plus = semver.find('+');
    std::string core(semver.substr(0, plus));
    if (plus == std::string_view::npos) return core;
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

std::vector<Release> releases_from_page(std::string_view text, uint32_t target) {
    json doc = json_read::parse(text);
    json_read::array_value(doc);
    std::vector<Release> out;
    for (const auto& row : doc) {
        if (auto release = from_row(row, target)) out.push_back(std::move(*release));
    }
    return out;
}

void check_link_host(std::string_view url) {
    const std::string prefix = config().github_download_base + "/adoptium/";
    if (!url.starts_with(prefix) || has_white_space(url)) {
        throw Error::message(fmt::format("the Adoptium API points outside {}/adoptium: {}", web_host(), url));
    }
}

Package recorded_package(const Release& release) {
    if (!release.extra) {
        throw Error::message(fmt::format("Java {} has no archive recorded; run with --refresh", release.version));
    }
    Package package = errors::context("reading the cached release's download details",
                                      [&] { return read_package(json_read::parse(*release.extra)); });
    check_link_host(package.link);
    size_t slash = package.link.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(package.link)
                                                       : std::string_view(package.link).substr(slash + 1);
    if (last != package.name) {
        throw Error::message(
            fmt::format("the Adoptium package {} does not match its link {}", package.name, package.link));
    }
    return package;
}

void move_entry(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        throw Error::message(fmt::format("{} is in the way", store::display(to)));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw errors::io_error_with_context(
            errno, fmt::format("moving {} to {}", store::display(from), store::display(to)));
    }
}

void finish_jdk(const fs::path& staging, bool macBundle) {
    std::vector<fs::path> folders;
    {
        FolderHandle dir = openFolder(staging.c_str());
        if (!dir) throw Error::io(errno);
        while (dirent* entry = ::readdir(dir.get())) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            fs::path path = staging / entry->d_name;
            bool folder = entry->d_type == DT_UNKNOWN ? is_folder_no_follow(path) : entry->d_type == DT_DIR;
            if (folder) folders.push_back(path);
        }
    }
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
        move_entry(home / name, staging / name);
    }
    if (macBundle) {
        if (::rmdir(home.c_str()) != 0) throw Error::io(errno);
        move_entry(contents, staging / "Contents");
        if (::symlink("..", (staging / "Contents/Home").c_str()) != 0) throw Error::io(errno);
    }
    if (::rmdir(d.c_str()) != 0) {
        throw errors::io_error_with_context(errno, "the JDK archive holds more than Contents");
    }
}

} // namespace quillfen::runtimes::providers::java

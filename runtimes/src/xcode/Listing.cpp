/*
 * Turns the text of the release listing into the Release records this Mac can use.
 * parseReleaseListing first reads the whole array into Entry values, where one malformed element
 * fails the reading, then passes each through qualify, which drops what does not fit without an
 * error. A map keyed by release name keeps one download per name, the best architecture match. The
 * download's details travel inside the Release as the JSON text of an Extra and come back through
 * Extra::from_json. The other functions check versions and URLs against fixed shapes and the hosts
 * in config().
 */
#include "runtimes/src/xcode/Listing.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/Json.hpp"
#include "platform/Strings.hpp"
#include "platform/Subprocess.hpp"
#include "platform/Utf8.hpp"
#include "platform/SystemError.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::xcode {

namespace {

using json = nlohmann::json;

std::optional<std::string> optionalText(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return json_read::string_value(value);
}

uint32_t readU32(const json& value) { return static_cast<uint32_t>(json_read::unsignedValue(value, UINT32_MAX, "u32")); }

// The position of a name in each of these lists is the index the matching deserialize acts on, so
// a list and its callback must change together.
constexpr std::string_view kEntryVersionFields[] = {"number", "build", "release"};
constexpr std::string_view kYmdFields[] = {"year", "month", "day"};
constexpr std::string_view kLinksFields[] = {"download"};
constexpr std::string_view kDownloadFields[] = {"url", "architectures"};
constexpr std::string_view kEntryFields[] = {"version", "requires", "date", "links"};

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Empty pieces are kept: "16..2" gives "16", "" and "2", and empty text gives one empty piece,
// which isDigits then refuses. The pieces point into text and must not outlive it.
std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1) {
        out.push_back(text.substr(start, at - start));
    }
    out.push_back(text.substr(start));
    return out;
}

// "Xcode-<n><suffix>.app": the label alone for k 1, label and number after it.
std::string appName(const std::string& normalized, const Kind& kind) {
    std::string_view label;
    switch (kind.kind) {
    case ReleaseKind::release:
    case ReleaseKind::gm: return fmt::format("Xcode-{}.app", normalized);
    case ReleaseKind::beta: label = "Beta"; break;
    case ReleaseKind::dp: label = "DP"; break;
    case ReleaseKind::rc: label = "Release.Candidate"; break;
    case ReleaseKind::gmSeed: label = "GM.Seed"; break;
    }
    // A second beta of 16.0.0 becomes Xcode-16.0.0-Beta.2.app, the first Xcode-16.0.0-Beta.app.
    uint32_t k = kind.number.value_or(1);
    return k == 1 ? fmt::format("Xcode-{}-{}.app", normalized, label)
                  : fmt::format("Xcode-{}-{}.{}.app", normalized, label, k);
}

// Several kinds share a name: dp 2 and beta 2 of 16.0.0 are both 16.0.0-beta.2, and gmSeed falls
// in with rc. parseReleaseListing settles such clashes. The number is dereferenced unchecked, so a
// numbered kind must come from releaseKind, which refuses one without a number.
std::string releaseName(const std::string& normalized, const Kind& kind) {
    switch (kind.kind) {
    case ReleaseKind::release:
    case ReleaseKind::gm: return normalized;
    case ReleaseKind::beta:
    case ReleaseKind::dp: return fmt::format("{}-beta.{}", normalized, *kind.number);
    case ReleaseKind::rc:
    case ReleaseKind::gmSeed: return fmt::format("{}-rc.{}", normalized, *kind.number);
    }
    return normalized;
}

std::string_view architectureName(uint32_t target) { return targets::isArm64(target) ? "arm64" : "x86_64"; }

struct Held {
    int preference = 0;
    Release release;
};

// The architecture preference of an entry for this Mac, or none when it cannot run here.
std::optional<int> preference(const Download& download, std::string_view arch) {
    // An entry without a list is taken as able to run here, with the score of a shared build.
    if (!download.architectures) {
        return 1;
    }
    const auto& list = *download.architectures;
    if (std::find(list.begin(), list.end(), arch) == list.end()) {
        return std::nullopt;
    }
    // A build for this architecture alone beats one that also serves others: on arm64, ["arm64"]
    // scores 2 and ["arm64", "x86_64"] scores 1.
    return list.size() == 1 ? 2 : 1;
}

std::optional<Held> qualify(const Entry& entry, std::string_view macos, std::string_view arch) {
    if (!entry.links || !entry.links->download || !isAppleXipUrl(entry.links->download->url)) {
        return std::nullopt;
    }
    const Download& download = *entry.links->download;
    // A requirement equal to this macOS version passes, and so does an entry that states none.
    if (entry.requiresMacos && version::compare(platform::trimmedWhiteSpace(*entry.requiresMacos), macos) > 0) {
        return std::nullopt;
    }
    auto pref = preference(download, arch);
    if (!pref || !entry.version.number) {
        return std::nullopt;
    }
    // An unknown kind leaves normalized empty too, so the one check below covers both and *kind
    // can be read after it.
    auto kind = releaseKind(entry.version.release);
    auto normalized = kind ? normalizeVersion(*entry.version.number) : std::nullopt;
    if (!normalized) {
        return std::nullopt;
    }
    std::string name = releaseName(*normalized, *kind);
    if (!version::isValidName(name)) {
        return std::nullopt;
    }
    const auto& build = entry.version.build;
    // An odd build string costs the release its build, not its place in the list: the build is
    // stored as null.
    bool buildOk = build && !build->empty() && build->size() <= 16 &&
                   std::all_of(build->begin(), build->end(), isAsciiAlnum);
    Extra extra{.url = download.url, .build = buildOk ? build : std::nullopt, .app = appName(*normalized, *kind)};
    Release release{.version = name, .prerelease = version::isPrerelease(name), .aliases = {}, .date = std::nullopt,
                    .extra = extra.to_json()};
    if (entry.date) {
        release.date = fmt::format("{:04}-{:02}-{:02}", entry.date->year, entry.date->month, entry.date->day);
    }
    return Held{*pref, std::move(release)};
}

} // namespace

EntryVersion EntryVersion::deserialize(const json& value) {
    EntryVersion v;
    json_read::record(value, kEntryVersionFields, 0, 2, "EntryVersion", [&](size_t i, const json& item) {
        switch (i) {
        case 0: v.number = optionalText(item); break;
        case 1: v.build = optionalText(item); break;
        case 2:
            v.release.clear();
            for (const auto& [key, member] : json_read::objectValue(item, "a map").items()) {
                std::optional<int64_t> n;
                // nlohmann counts unsigned numbers as integers as well, so the unsigned case comes
                // first. A value above INT64_MAX stays none instead of wrapping to a negative.
                if (member.is_number_unsigned()) {
                    uint64_t u = member.get<uint64_t>();
                    if (u <= static_cast<uint64_t>(INT64_MAX)) n = static_cast<int64_t>(u);
                } else if (member.is_number_integer()) {
                    n = member.get<int64_t>();
                }
                // The key is recorded even when its value is no integer, as in {"release": true},
                // because releaseKind goes by the key alone for release and gm.
                v.release[key] = n;
            }
            break;
        }
    });
    return v;
}

std::optional<Ymd> Ymd::deserialize(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    Ymd d;
    json_read::record(value, kYmdFields, 3, 3, "Ymd", [&](size_t i, const json& item) {
        uint32_t n = readU32(item);
        (i == 0 ? d.year : i == 1 ? d.month : d.day) = n;
    });
    return d;
}

std::optional<Download> Download::deserialize(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    Download d;
    json_read::record(value, kDownloadFields, 1, 2, "Download", [&](size_t i, const json& item) {
        if (i == 0) {
            d.url = json_read::string_value(item);
        } else if (item.is_null()) {
            // An explicit null means the same as a missing list, which preference scores as 1.
            d.architectures.reset();
        } else {
            d.architectures = json_read::stringsValue(item);
        }
    });
    return d;
}

std::optional<Links> Links::deserialize(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    Links l;
    json_read::record(value, kLinksFields, 0, 1, "Links",
                      [&](size_t, const json& item) { l.download = Download::deserialize(item); });
    return l;
}

Entry Entry::deserialize(const json& value) {
    Entry e;
    json_read::record(value, kEntryFields, 1, 4, "Entry", [&](size_t i, const json& item) {
        switch (i) {
        case 0: e.version = EntryVersion::deserialize(item); break;
        case 1: e.requiresMacos = optionalText(item); break;
        case 2: e.date = Ymd::deserialize(item); break;
        case 3: e.links = Links::deserialize(item); break;
        }
    });
    return e;
}

// Doubled braces are fmt's escape for literal ones. With no build the text carries "build":null,
// so the three keys are present either way.
std::string Extra::to_json() const {
    return fmt::format("{{\"url\":{},\"build\":{},\"app\":{}}}", platform::jsonString(url),
                       build ? platform::jsonString(*build) : std::string("null"), platform::jsonString(app));
}

Extra Extra::from_json(std::string_view text) {
    json doc = json_read::parse(text);
    const json& object = json_read::objectValue(doc, "struct Extra");
    Extra e;
    e.url = json_read::string_value(json_read::required(object, "url"));
    e.app = json_read::string_value(json_read::required(object, "app"));
    e.build = json_read::optionalString(object, "build");
    return e;
}

std::string listingLabel() { return config().xcodeListingHost + "/data.json"; }
std::string listingUrl() { return "https://" + listingLabel(); }

std::vector<Release> parseReleaseListing(std::string_view text, std::string_view macosVersion, uint32_t target) {
    // The whole reading runs inside the context, so a parse error or a bad field is reported as a
    // failure to read the listing.
    std::vector<Entry> entries = errors::context("reading " + listingLabel(), [&] {
        json doc = json_read::parse(text);
        std::vector<Entry> out;
        for (const auto& item : json_read::arrayValue(doc)) {
            out.push_back(Entry::deserialize(item));
        }
        return out;
    });
    const std::string_view arch = architectureName(target);
    std::map<std::string, Held> byName;
    for (const auto& entry : entries) {
        auto held = qualify(entry, macosVersion, arch);
        if (!held) {
            continue;
        }
        // try_emplace keeps an entry already there and is given a copy, so held is still whole for
        // the move below. A higher score replaces and a tie keeps the first: scores 1, 2, 2 for
        // one name leave the second.
        auto [it, added] = byName.try_emplace(held->release.version, *held);
        if (!added && held->preference > it->second.preference) {
            it->second = std::move(*held);
        }
    }
    std::vector<Release> out;
    out.reserve(byName.size());
    for (auto& [name, held] : byName) {
        out.push_back(std::move(held.release));
    }
    return out;
}

std::string macosVersion() {
    platform::SubprocessOptions options;
    options.argv = {config().tools.path(platform::MacTool::sysctl).native(), "-n", "kern.osproductversion"};
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running sysctl");
    }
    // The output ends in a newline, which the test for digits and dots would refuse, so it is
    // trimmed first: "15.1\n" becomes "15.1".
    std::string text(platform::trimmedWhiteSpace(platform::repairUtf8(result.stdoutData)));
    bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c == '.' || (c >= '0' && c <= '9');
    });
    if (!result.succeeded() || !digits) {
        throw Error::message("could not read the macOS version (sysctl kern.osproductversion)");
    }
    return text;
}

std::optional<std::string> normalizeVersion(std::string_view text) {
    auto parts = splitAt(platform::trimmedWhiteSpace(text), '.');
    if (parts.empty() || parts.size() > 3) {
        return std::nullopt;
    }
    for (auto part : parts) {
        // "16." ends in an empty piece and is refused here, as are "16.2b" and "16.20000".
        if (!isDigits(part) || part.size() > 4) {
            return std::nullopt;
        }
    }
    std::string out;
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) out += '.';
        // Missing groups become 0 and given ones are copied as text, so a leading zero stays:
        // "16.02" gives 16.02.0.
        out += i < parts.size() ? std::string(parts[i]) : std::string("0");
    }
    return out;
}

std::optional<Kind> releaseKind(const std::map<std::string, std::optional<int64_t>>& release) {
    if (release.size() != 1) {
        return std::nullopt;
    }
    const auto& [key, value] = *release.begin();
    if (key == "release") return Kind{ReleaseKind::release, std::nullopt};
    if (key == "gm") return Kind{ReleaseKind::gm, std::nullopt};
    ReleaseKind kind;
    if (key == "beta") kind = ReleaseKind::beta;
    else if (key == "dp") kind = ReleaseKind::dp;
    else if (key == "rc") kind = ReleaseKind::rc;
    else if (key == "gmSeed") kind = ReleaseKind::gmSeed;
    else return std::nullopt;
    // A numbered kind without a usable number is no kind at all, as with {"beta": 0} or {"rc":
    // null}. The range also makes the cast below lossless.
    if (!value || *value < 1 || *value > 999) {
        return std::nullopt;
    }
    return Kind{kind, static_cast<uint32_t>(*value)};
}

bool isAppleXipUrl(std::string_view url) {
    // The closing slash makes the host match in full; a longer host name that merely starts the
    // same way fails.
    const std::string prefix = "https://" + config().appleDownloadHost + "/";
    if (!url.starts_with(prefix)) {
        return false;
    }
    std::string_view rest = url.substr(prefix.size());
    if (rest.size() < 4 || !rest.ends_with(".xip") || rest.find("..") != std::string_view::npos ||
        rest.find("//") != std::string_view::npos) {
        return false;
    }
    // "?", "#", "@" and ":" are outside this set, so a query or fragment is refused. A "%" passes
    // as written, without being decoded.
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return isAsciiAlnum(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '/' || c == '_';
    });
}

bool isSafeHttpsUrl(std::string_view url) {
    if (!url.starts_with("https://")) {
        return false;
    }
    std::string_view rest = url.substr(8);
    // Cutting at "?" and "#" as well as "/" keeps a domain written in a query or fragment from
    // passing as the end of the host. With none of them present, the whole rest is the authority.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Host names ignore case, so this one is lowered; the configured domain must be lower case to
    // match.
    std::string host = platform::lowerAscii(std::string(authority));
    const std::string& domain = config().appleDomain;
    // Apple's domain carries no port, so a port is refused; only a test configuration
    // names a domain with one, which must then match exactly.
    if (!host.empty() && host == domain) {
        return true;
    }
    if (host.empty() || host.find_first_of("@:") != std::string::npos) {
        return false;
    }
    // The dot matters: without it a different name that just ends in the same letters would match.
    return host.ends_with("." + domain);
}

} // namespace quillfen::runtimes::xcode

namespace quillfen::runtimes::version {
// 16.0.0-beta.2 gives 16.0.0. Without a "-", find returns npos and the whole name comes back. The
// result points into the caller's text.
std::string_view stripSuffix(std::string_view name) { return name.substr(0, name.find('-')); }
} // namespace quillfen::runtimes::version

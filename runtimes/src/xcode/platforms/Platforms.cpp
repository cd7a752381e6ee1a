/*
 * Lists, downloads and deletes simulator runtimes by running Apple's command-line tools and
 * reading their output. show and remove start from simctl's JSON list, which becomes sorted
 * SimRuntime values; show then compares them with the builds an Xcode wants, to tell which
 * platforms are still to download. install runs xcodebuild and feeds its output, line by line, to
 * reportDownloadLine, which turns it into progress, steps or plain output. The DownloadContext
 * carries the state between those lines.
 */
#include "runtimes/src/xcode/platforms/Platforms.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <unistd.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/Json.hpp"
#include "platform/Strings.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/xcode/Admin.hpp"

namespace quillfen::runtimes::xcode::platforms {

namespace {

using json = nlohmann::json;

// The three arrays are matched by index: kSimulators[i] and kDevices[i] both stand for kNames[i],
// so an entry must be added or moved in all of them together. This order is also the one in which
// downloadable reports platforms.
constexpr std::array<std::string_view, 4> kNames = {"iOS", "watchOS", "tvOS", "visionOS"};
constexpr std::array<std::string_view, 4> kSimulators = {
    "com.apple.platform.iphonesimulator", "com.apple.platform.watchsimulator", "com.apple.platform.appletvsimulator",
    "com.apple.platform.xrsimulator"};
constexpr std::array<std::string_view, 4> kDevices = {"com.apple.platform.iphoneos", "com.apple.platform.watchos",
                                                      "com.apple.platform.appletvos", "com.apple.platform.xros"};

std::optional<std::string_view> nameOf(const std::array<std::string_view, 4>& ids, std::string_view id) {
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id) return kNames[i];
    }
    return std::nullopt;
}

// The copy into a string happens in the same expression as the repair, because the trimmed view
// may point into the repaired temporary, which is gone after the return statement.
std::string text(std::string_view bytes) {
    return std::string(platform::trimmedWhiteSpace(platform::repairUtf8(bytes)));
}

// A missing member and one of another type both give an empty string, so unexpected simctl output
// leaves fields blank and does not throw.
std::string stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

fs::path developerDir(const fs::path& root, const std::string& request) {
    return findInstalled(root, request).second / "Contents" / "Developer";
}

// With a developer folder, DEVELOPER_DIR makes xcrun use that Xcode's simctl; without one, the
// environment option is left alone. A nonzero exit is not an error here: each caller checks
// succeeded() and decides what it means.
platform::SubprocessResult runSimctl(const std::optional<fs::path>& developer, std::vector<std::string> words) {
    platform::SubprocessOptions options;
    options.argv = {config().tools.path(platform::MacTool::xcrun).native(), "simctl"};
    options.argv.insert(options.argv.end(), words.begin(), words.end());
    if (developer) {
        options.environment = environmentWith("DEVELOPER_DIR", developer->native());
    }
    try {
        return platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running xcrun simctl");
    }
}

std::vector<SimRuntime> listRuntimes(const std::optional<fs::path>& developer) {
    auto result = runSimctl(developer, {"runtime", "list", "-j"});
    if (!result.succeeded()) {
        throw Error::message(
            fmt::format("simctl could not list the simulator runtimes: {}", text(result.stderrData)));
    }
    return runtimesFromList(platform::repairUtf8(result.stdoutData));
}

} // namespace

// Never fails on odd input: a value that is not an object gives a runtime with only its id, and
// members of the wrong type keep their defaults.
SimRuntime parseRuntimes(const std::string& id, const json& value) {
    SimRuntime r;
    r.id = id;
    if (!value.is_object()) {
        return r;
    }
    if (auto name = nameOf(kSimulators, stringMember(value, "platformIdentifier"))) {
        r.name = *name;
    } else {
        std::string identifier = stringMember(value, "runtimeIdentifier");
        // Falls back to the identifier's last part, up to its first hyphen:
        // "com.apple.CoreSimulator.SimRuntime.iOS-17-5" gives "iOS-17-5" and then "iOS". An
        // identifier without a dot is used whole.
        std::string last = identifier.substr(identifier.rfind('.') == std::string::npos ? 0 : identifier.rfind('.') + 1);
        r.name = last.substr(0, last.find('-'));
    }
    r.version = stringMember(value, "version");
    r.build = stringMember(value, "build");
    r.state = stringMember(value, "state");
    // Without a boolean here the runtime counts as not deletable, and remove refuses it.
    if (auto it = value.find("deletable"); it != value.end() && it->is_boolean()) r.deletable = it->get<bool>();
    if (auto it = value.find("sizeBytes"); it != value.end() && it->is_number_unsigned()) r.size = it->get<uint64_t>();
    return r;
}

std::vector<SimRuntime> runtimesFromList(std::string_view listText) {
    // Bad JSON and a top-level value that is not an object both become decode errors inside the
    // same context, so callers see one kind of failure. An empty object is valid and gives an
    // empty list.
    json doc = errors::context("reading simctl's runtime list", [&] {
        try {
            json value = json::parse(listText);
            if (!value.is_object()) throw Error::decode("expected a JSON object");
            return value;
        } catch (const json::exception& e) {
            throw Error::decode(e.what());
        }
    });
    std::vector<SimRuntime> out;
    for (const auto& [key, value] : doc.items()) {
        out.push_back(parseRuntimes(key, value));
    }
    std::stable_sort(out.begin(), out.end(), [](const SimRuntime& a, const SimRuntime& b) {
        if (a.name != b.name) return a.name < b.name;
        if (int c = version::compare(a.version, b.version); c != 0) return c < 0;
        return a.build < b.build;
    });
    return out;
}

std::vector<RuntimeMatch> runtimeMatches(const json& object) {
    std::vector<RuntimeMatch> out;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_object()) continue;
        auto platform = nameOf(kDevices, stringMember(value, "platform"));
        if (!platform) continue;
        // A chosen build takes precedence over the default one. If chosenRuntimeBuild is present
        // but is not a string, the entry is skipped; defaultBuild is not tried.
        const char* buildKey = value.contains("chosenRuntimeBuild") ? "chosenRuntimeBuild" : "defaultBuild";
        auto it = value.find(buildKey);
        if (it == value.end() || !it->is_string()) continue;
        out.push_back({it->get<std::string>(), std::string(*platform)});
    }
    return out;
}

// Works per platform: one without a match is left out, since no build is known for it. If iOS
// wants build "22A1" and an installed iOS runtime has that build, the runtime is marked forXcode
// and iOS is not returned; with only "21F1" installed, iOS is returned.
std::vector<std::string> downloadable(const std::vector<RuntimeMatch>& matches, std::vector<SimRuntime>& installed) {
    std::vector<std::string> out;
    for (auto name : kNames) {
        auto match = std::find_if(matches.begin(), matches.end(), [&](const RuntimeMatch& m) { return m.platform == name; });
        if (match == matches.end()) continue;
        bool have = false;
        for (auto& r : installed) {
            // A runtime being deleted does not count as present, so its platform is offered again.
            // The loop goes on after a hit, so every installed copy of the build is marked.
            if (r.name == name && r.build == match->build && r.state != "Deleting") {
                r.forXcode = true;
                have = true;
            }
        }
        if (!have) out.emplace_back(name);
    }
    return out;
}

std::string platformsDocument(const std::vector<std::string>& names, const std::vector<SimRuntime>& installed) {
    std::string out = "{\"downloadable\":[";
    for (size_t i = 0; i < names.size(); ++i) {
        out += (i ? "," : "") + platform::jsonString(names[i]);
    }
    out += "],\"installed\":[";
    for (size_t i = 0; i < installed.size(); ++i) {
        const auto& r = installed[i];
        // Doubled braces are fmt's escape for literal ones. Strings go through jsonString for
        // quoting and escaping, and an unknown size is written as null, which keeps it apart from
        // a size of 0.
        out += fmt::format("{}{{\"build\":{},\"deletable\":{},\"forXcode\":{},\"id\":{},\"name\":{},\"sizeBytes\":{},"
                           "\"state\":{},\"version\":{}}}",
                           i ? "," : "", platform::jsonString(r.build), r.deletable, r.forXcode,
                           platform::jsonString(r.id), platform::jsonString(r.name),
                           r.size ? std::to_string(*r.size) : "null", platform::jsonString(r.state),
                           platform::jsonString(r.version));
    }
    return out + "]}";
}

// Needs a number, one space and a unit; "3.4 GB" is 3.4 times 1e9, so 3400000000. Units are
// decimal, and text without a space, such as "3.4GB", gives nullopt.
std::optional<uint64_t> parseSize(std::string_view input) {
    std::string_view t = platform::trimmedWhiteSpace(input);
    size_t space = t.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string number(t.substr(0, space));
    std::string_view unit = t.substr(space + 1);
    // Keeps out forms that strtod would accept but a size should not have, such as "inf", "nan"
    // and hexadecimal.
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        })) {
        return std::nullopt;
    }
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    // The end check refuses partly read numbers: "1.2.3" stops after "1.2". Too large an exponent
    // gives infinity, which is refused, and signbit catches "-0", which is not below zero.
    if (end != number.c_str() + number.size() || !std::isfinite(value) || value < 0 || std::signbit(value)) {
        return std::nullopt;
    }
    double factor;
    if (unit == "B" || unit == "bytes") factor = 1;
    else if (unit == "KB" || unit == "kB") factor = 1e3;
    else if (unit == "MB") factor = 1e6;
    else if (unit == "GB") factor = 1e9;
    else if (unit == "TB") factor = 1e12;
    else return std::nullopt;
    double bytes = std::round(value * factor);
    // As a double this limit rounds up to 2^64, so any value below it fits the cast, which would
    // be undefined for larger ones. "20000000 TB" is 2e19 bytes and is capped at UINT64_MAX.
    if (bytes >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<uint64_t>(bytes);
}

void reportDownloadLine(DownloadContext& context, std::string_view line) {
    std::string t = text(line);
    if (t.empty()) return;
    // For "12.5% (1.2 GB of 8.0 GB)" the text after "% (" is cut at the closing parenthesis, then
    // split at " of " into 1200000000 and 8000000000 bytes. If either size cannot be read, the
    // line falls through and is handled as ordinary text.
    if (size_t at = t.find("% ("); at != std::string::npos) {
        std::string_view rest = std::string_view(t).substr(at + 3);
        rest = rest.substr(0, rest.find(')'));
        if (size_t of = rest.find(" of "); of != std::string_view::npos) {
            auto done = parseSize(rest.substr(0, of));
            auto total = parseSize(rest.substr(of + 4));
            if (done && total) {
                out::progress(context.reporter, "xcode", context.platform, *done, *total);
                return;
            }
        }
    }
    bool json = context.reporter.json;
    // Only the first line with "Installing" starts the install step; later ones are passed on as
    // output. The newline ends the progress display before the step is printed.
    if (t.find("Installing") != std::string::npos && !context.installReported) {
        context.installReported = true;
        context.reporter.nextReportAt = 0;
        if (!json && context.reporter.showProgress) out::writeStderr("\n");
        out::step(json, "xcode", context.platform, "install", "");
        return;
    }
    if (json) {
        out::printJsonLine({{"detail", t}, {"event", "step"}, {"step", "output"}, {"tool", "xcode"},
                              {"version", context.platform}});
    } else {
        out::writeStderr(out::escapeControlChars(fmt::format("xcode {}: output {}", context.platform, t)) + "\n");
    }
}

void show(const fs::path& root, const std::optional<std::string>& xcode, ProgressReporter& reporter) {
    std::optional<fs::path> developer;
    if (xcode) developer = developerDir(root, *xcode);
    auto installed = listRuntimes(developer);
    // Starts with all four platforms, and this stays the answer when the match query fails or
    // cannot be parsed. A failure of listRuntimes above is not caught and ends the command.
    std::vector<std::string> names(kNames.begin(), kNames.end());
    try {
        auto result = runSimctl(developer, {"runtime", "match", "list", "-j"});
        json doc = json::parse(platform::repairUtf8(result.stdoutData));
        if (result.succeeded() && doc.is_object()) {
            // Also sets forXcode on the installed runtimes, so it has to run before either form of
            // output is written.
            names = downloadable(runtimeMatches(doc), installed);
        }
    } catch (const Error&) {
    } catch (const json::exception&) {
    }
    if (reporter.json) {
        out::writeStdout(platformsDocument(names, installed) + "\n");
        return;
    }
    std::string listing;
    for (const auto& r : installed) {
        listing += fmt::format("{} {} ({}) {}{}  {}\n", r.name, r.version, r.build, r.state,
                               r.forXcode ? " (this Xcode)" : "", r.id);
    }
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    out::writeStdout(listing + "installable: " + joined + "\n");
}

void install(const fs::path& root, const PlatformInstall& command, ProgressReporter& reporter) {
    std::optional<std::string> canonical;
    for (auto name : kNames) {
        // Case is ignored in the request, but the spelling from kNames goes on to xcodebuild and
        // the messages: "ios" becomes "iOS".
        if (platform::lowerAscii(name) == platform::lowerAscii(command.name)) canonical = std::string(name);
    }
    if (!canonical) {
        throw Error::message(fmt::format("unknown platform {} (one of iOS, watchOS, tvOS, visionOS)",
                                         runtimes::quoted(command.name)));
    }
    platform::SubprocessOptions options;
    // A named Xcode gets both its own xcodebuild and a matching DEVELOPER_DIR, so the program and
    // the tools it looks up come from the same app.
    if (command.xcode) {
        fs::path developer = developerDir(root, *command.xcode);
        options.argv = {(developer / "usr/bin/xcodebuild").native()};
        options.environment = environmentWith("DEVELOPER_DIR", developer.native());
    } else {
        options.argv = {config().tools.path(platform::MacTool::xcodebuild).native()};
    }
    // A program that cannot start fails before the download step is reported.
    if (::access(options.argv[0].c_str(), X_OK) != 0) {
        throw errors::ioErrorWithContext(errno, "running xcodebuild");
    }
    options.argv.push_back("-downloadPlatform");
    options.argv.push_back(*canonical);
    out::step(reporter.json, "xcode", *canonical, "download", "");

    DownloadContext context{reporter, *canonical};
    std::string pending;
    // Chunks can end in the middle of a line, so pending keeps the unfinished part for the next
    // call. A carriage return also ends a line, because progress is redrawn with it; the empty
    // line that "\r\n" produces is dropped by reportDownloadLine.
    options.stdoutSink = [&](std::string_view chunk) {
        for (char c : chunk) {
            if (c == '\r' || c == '\n') {
                reportDownloadLine(context, pending);
                pending.clear();
            } else if (pending.size() < 4096) {
                pending += c;
            }
        }
    };
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running xcodebuild");
    }
    // Hands over a last line that came without a line end; if there was none, pending is empty and
    // nothing is reported.
    reportDownloadLine(context, pending);
    reporter.nextReportAt = 0;
    if (!reporter.json && reporter.showProgress) out::writeStderr("\n");
    if (!result.succeeded()) {
        std::string err = platform::isValidUtf8(result.stderrData) ? text(result.stderrData) : std::string();
        throw Error::message(fmt::format("xcodebuild -downloadPlatform {} failed: {}", *canonical, err));
    }
    out::info(reporter.json, fmt::format("installed the {} simulator platform", *canonical));
}

// The id is compared without regard to case, and the delete command then gets the spelling simctl
// itself listed.
void remove(const std::string& id, ProgressReporter& reporter) {
    auto installed = listRuntimes(std::nullopt);
    auto it = std::find_if(installed.begin(), installed.end(),
                           [&](const SimRuntime& r) { return platform::lowerAscii(r.id) == platform::lowerAscii(id); });
    if (it == installed.end()) {
        throw Error::message(fmt::format("no simulator runtime {} (see `quillfen runtime xcode platforms`)", runtimes::quoted(id)));
    }
    const SimRuntime& r = *it;
    if (!r.deletable) {
        throw Error::message(fmt::format(
            "the {} {} simulator runtime ({}) comes inside an Xcode and can't be removed on its own", r.name, r.version,
            r.build));
    }
    if (reporter.json) {
        out::step(true, "xcode", r.name, "remove", "");
    } else {
        out::writeStderr(out::escapeControlChars(fmt::format("xcode {}: remove {} ({})", r.name, r.version, r.build)) +
                         "\n");
    }
    // A failed delete surfaces here with simctl's own message, after the remove step was already
    // announced.
    auto result = runSimctl(std::nullopt, {"runtime", "delete", r.id});
    if (!result.succeeded()) {
        throw Error::message(fmt::format("simctl could not remove the {} {} simulator runtime: {}", r.name, r.version,
                                         text(result.stderrData)));
    }
    out::info(reporter.json, fmt::format("removed the {} {} simulator runtime ({})", r.name, r.version, r.build));
}

} // namespace quillfen::runtimes::xcode::platforms

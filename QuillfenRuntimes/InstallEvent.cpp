/*
 * Turns the installer's output, one JSON object per line, into typed events, and turns progress
 * and failures into something to show. EventLineReader joins arriving bytes into lines, parses
 * each and hands the events to its sink, except errors, which it holds back. The reader needs
 * finish() after the last bytes, or a final line without a newline is lost. Working from complete
 * outputs instead, RuntimesError::fromOutputs picks the best explanation of a failure.
 */
#include "QuillfenRuntimes/InstallEvent.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ByteCount.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimesclient {

namespace {

using json = nlohmann::json;

// A JSON number read as a whole count, a fraction cut off; none for anything else.
std::optional<std::int64_t> count(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        // An unsigned value above the signed maximum would turn negative in the cast, so it is
        // capped first: 18446744073709551615 becomes 9223372036854775807.
        return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                              it->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                        : it->get<std::int64_t>();
    }
    double d = it->get<double>();
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    // Converting a double outside the target's range is undefined, and 9.2e18 lies just inside it.
    // So 1e30 becomes 9.2e18, and 2.9 becomes 2.
    d = std::clamp(d, -9.2e18, 9.2e18);
    return static_cast<std::int64_t>(d);
}

// A value of another type counts as missing, so a malformed field gives the fallback and does not
// throw.
std::string textOr(const json& object, const char* key, std::string fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

constexpr std::string_view installerPrefix = "quillfen-runtimes: ";

} // namespace

std::optional<InstallEvent> InstallEvent::parse(std::string_view line) {
    // The false turns exceptions off: a line that is not JSON gives a discarded value, and so no
    // event.
    json o = json::parse(line, nullptr, false);
    if (o.is_discarded() || !o.is_object()) {
        return std::nullopt;
    }
    auto kind = o.find("event");
    if (kind == o.end() || !kind->is_string()) {
        return std::nullopt;
    }
    // This refers into o, which must stay alive and unchanged while event is compared.
    const std::string& event = kind->get_ref<const std::string&>();
    if (event == "step") {
        std::string step = textOr(o, "step", "");
        // A line of a tool's own output, passed on for people.
        if (step == "output") {
            return std::nullopt;
        }
        return InstallEvent{Step{std::move(step)}};
    }
    if (event == "progress") {
        // Progress means nothing without a byte count, but the total may be unknown.
        auto bytes = count(o, "bytes");
        if (!bytes) {
            return std::nullopt;
        }
        return InstallEvent{Progress{*bytes, count(o, "total")}};
    }
    if (event == "installed") {
        return InstallEvent{Installed{textOr(o, "version", "")}};
    }
    if (event == "error") {
        auto code = o.find("code");
        return InstallEvent{Error{textOr(o, "message", ""),
                                  code != o.end() && code->is_string() ? std::optional(code->get<std::string>())
                                                                        : std::nullopt}};
    }
    return std::nullopt;
}

// Prefers the last error event on stdout that has a message, then the last line of stderr, then a
// fixed sentence.
RuntimesError RuntimesError::fromOutputs(std::string_view stdoutData, std::string_view stderrData) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start < stdoutData.size();) {
        std::size_t nl = stdoutData.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? stdoutData.size() : nl;
        if (end > start) {
            pieces.push_back(stdoutData.substr(start, end - start));
        }
        // Steps over the newline. After a last line without one, start passes the size and the
        // loop ends.
        start = end + 1;
    }
    // Going backwards makes the latest error win. One with an empty message is passed over in
    // favour of an earlier one.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        auto event = InstallEvent::parse(*it);
        if (!event) {
            continue;
        }
        if (const auto* error = std::get_if<InstallEvent::Error>(&event->value); error && !error->message.empty()) {
            return RuntimesError(error->message, error->code);
        }
    }
    // The views below point into this string, so it has to outlive them until the message is
    // copied at the end.
    std::string err = platform::repairUtf8(stderrData);
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    std::size_t last = err.size();
    while (first < last && isSpace(err[first])) ++first;
    while (last > first && isSpace(err[last - 1])) --last;
    std::string_view trimmed = std::string_view(err).substr(first, last - first);
    std::string_view lastLine;
    // Each non-empty line replaces the one before, so "a\n\nb" leaves "b".
    for (std::size_t start = 0; start < trimmed.size();) {
        std::size_t nl = trimmed.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? trimmed.size() : nl;
        if (end > start) {
            lastLine = trimmed.substr(start, end - start);
        }
        start = end + 1;
    }
    if (lastLine.starts_with(installerPrefix)) {
        lastLine.remove_prefix(installerPrefix.size());
    }
    // Reached when stderr held nothing but whitespace.
    if (lastLine.empty()) {
        return RuntimesError("It stopped before it finished, without saying why.");
    }
    return RuntimesError(std::string(lastLine));
}

// A download fills the range from 0.05 to 0.80, so half the bytes give 0.05 + 0.75 * 0.5 = 0.425.
// The other steps have fixed places, as they report no measure of their own here.
double InstallProgress::fraction() const {
    if (step == "download") {
        // Without a positive total there is nothing to divide by, so the bar waits at the start of
        // the download range.
        if (!total || *total <= 0) {
            return 0.05;
        }
        // The cap keeps the result at 0.80 if more bytes arrive than were announced.
        return 0.05 + 0.75 * std::min(static_cast<double>(bytes) / static_cast<double>(*total), 1.0);
    }
    if (step == "verify" || step == "adopt") return 0.85;
    if (step == "unpack" || step == "expand" || step == "install") return 0.92;
    if (step == "verify-app") return 0.97;
    if (step == "done") return 1.0;
    return 0.02;
}

std::string InstallProgress::message() const {
    const std::string& v = version;
    if (step == "download") {
        if (total && *total >= 1) {
            return "Downloading " + v + ": " + platform::formatByteCount(bytes) + " of " +
                   platform::formatByteCount(*total);
        }
        return "Downloading " + v + "\u2026";
    }
    if (step == "verify") return "Checking " + v + "'s checksum and signature\u2026";
    if (step == "adopt") return "Checking the Apple signature of Xcode " + v + "\u2026";
    if (step == "verify-app") return "Checking the Apple signature of the expanded Xcode " + v + "\u2026";
    if (step == "install") return "Installing " + v + "\u2026";
    if (step == "unpack") return "Unpacking and testing " + v + "\u2026";
    if (step == "expand") return "Expanding Xcode " + v + " (takes several minutes)\u2026";
    if (step == "first-launch") return "Finishing the setup of Xcode " + v + " (a few minutes)\u2026";
    if (step == "remove") return "Removing " + v + "\u2026";
    if (step == "done") return "Installed " + v;
    if (step == "start") return "Finding " + v + "\u2026";
    // A step name not listed above still gets a readable message.
    return "Working on " + v + "\u2026";
}

// Pieces may break anywhere: "ab\ncd" handles "ab" and keeps "cd", and a following "e\n" then
// handles "cde".
void EventLineReader::feed(std::string_view bytes) {
    // Lines are cut straight from the arriving piece; only a partial line is kept.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos) {
            buffer_.append(bytes.substr(start));
            return;
        }
        if (buffer_.empty()) {
            handle(bytes.substr(start, nl - start));
        } else {
            buffer_.append(bytes.substr(start, nl - start));
            // The line passed is a view of the buffer, so clearing has to wait until handle
            // returns.
            handle(buffer_);
            buffer_.clear();
        }
        start = nl + 1;
    }
}

// Clearing the buffer makes a second call do nothing.
void EventLineReader::finish() {
    if (!buffer_.empty()) {
        handle(buffer_);
        buffer_.clear();
    }
}

void EventLineReader::handle(std::string_view line) {
    auto event = InstallEvent::parse(line);
    if (!event) {
        return;
    }
    if (auto* error = std::get_if<InstallEvent::Error>(&event->value)) {
        // The error is kept here and does not reach the sink. A later error replaces it.
        held_ = std::move(*error);
        return;
    }
    sink_(std::move(*event));
}

} // namespace quillfen::runtimesclient

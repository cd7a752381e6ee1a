#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {

// The output state main builds once and hands to every command.
struct ProgressReporter {
    uint64_t nextReportAt = 0;
    bool json = false;
    bool showProgress = false;
};

namespace out {

void info(bool json, std::string_view message);
void step(bool json, std::string_view tool, std::string_view version, std::string_view step, std::string_view url);
void progress(ProgressReporter& reporter, std::string_view tool, std::string_view version, uint64_t done,
              std::optional<uint64_t> total);
void installed(bool json, std::string_view tool, std::string_view version, const std::string& path,
               const std::vector<std::string>& proofs);

// One compact JSON value and "\n" on stdout as one unit, flushed; write failures ignored.
void printJsonLine(const nlohmann::json& value);
// Compact JSON, keys sorted, ill-formed UTF-8 written as U+FFFD.
std::string compact(const nlohmann::json& value);
// The installer's pretty layout: two-space indent, "key": value, no final newline.
std::string pretty(const nlohmann::json& value);

std::string escapeControlChars(std::string_view text);
std::string errorText(const Error& error);
// The error event's JSON object.
nlohmann::json errorEvent(const Error& error);

// Writes text to stderr as is (a closed pipe ends the process by SIGPIPE).
void writeStderr(std::string_view text);
void writeStdout(std::string_view text);

} // namespace out

// A word as a quoted literal for messages: control characters and ill-formed UTF-8
// escaped.
std::string quoted(const std::string& word);

namespace http {
// Hides a URL's user information: "https://[redacted]@host/...".
std::string redactUrl(std::string_view url);
} // namespace http

} // namespace quillfen::runtimes

#pragma once
#include "shell-protocol/ShellMessage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::tool {

// A command line or folder as listen prints it: its byte count ("6B"), or with
// showBuffer the text in debug quoting with control characters escaped.
std::string shownText(std::string_view text, bool showBuffer);

double percentile(const std::vector<double>& sorted, double p);
std::string latencySummary(const std::vector<double>& latencies);
size_t countNames(const protocol::ShellNames& names, protocol::ShellNames::Kind kind);

// Milliseconds from an edit's sent-at time to its arrival; none for other messages and
// edits without one.
std::optional<double> editLatency(const protocol::ShellMessage& message, double receivedAt);

// The line listen prints for one message; an edit with a sent-at time also gives its
// latency in milliseconds.
std::string listenLine(std::int32_t pid, const protocol::ShellMessage& message, double receivedAt, bool showBuffer,
                       std::optional<double>* latency = nullptr);

} // namespace quillfen::tool

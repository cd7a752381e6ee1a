#pragma once
#include "shell-protocol/ShellMessage.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::tool {

// A command line or folder as listen prints it: its byte count ("6B"), or with
// showBuffer the text in debug quoting with control characters escaped.
std::string shownText(std::string_view text, bool showBuffer);

double percentile(const std::vector<double>& sorted, double p);
std::string latencySummary(const std::vector<double>& latencies);

// The edit latencies a listen run sums up, in bounded memory: all of them up to `kept`,
// then a uniform sample of that many stands for them (reservoir sampling). A long flood
// gets estimated percentiles; the count and the maximum stay exact.
class LatencyLog {
public:
    explicit LatencyLog(std::size_t kept = 100'000) : kept_(kept) {}
    void add(double latency);
    // "edits=0", or the count, p50, p95, p99 and the maximum.
    std::string summary() const;
    std::size_t sampled() const { return sample_.size(); }

private:
    std::size_t kept_;
    std::size_t seen_ = 0;
    double max_ = 0;
    std::vector<double> sample_;
    std::minstd_rand random_;
};
size_t countNames(const protocol::ShellNames& names, protocol::ShellNames::Kind kind);

// Milliseconds from an edit's sent-at time to its arrival; none for other messages and
// edits without one.
std::optional<double> editLatency(const protocol::ShellMessage& message, double receivedAt);

// The line listen prints for one message; an edit with a sent-at time also gives its
// latency in milliseconds.
std::string listenLine(std::int32_t pid, const protocol::ShellMessage& message, double receivedAt, bool showBuffer,
                       std::optional<double>* latency = nullptr);

} // namespace quillfen::tool

/*
 * Turns shell messages into the one-line text that listen prints and sums up how long edits took
 * to arrive. listenLine picks a format by message type and puts the pid in front; command lines
 * and folders go through shownText, which gives their size unless the buffer is to be shown. For
 * an edit it calls editLatency and can hand the number back to its caller. LatencyLog keeps such
 * numbers in bounded memory, and its summary sorts a copy of the sample before percentile reads
 * it.
 */
#include "quillfen/ListenFormat.hpp"

#include "cli-commands/Escape.hpp"
#include "platform/Overloaded.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quillfen::tool {

namespace {

// Values the shell reports about itself; kept on one line whatever they hold.
std::string plain(std::string_view text) { return cli::escapingControlCharacters(text); }

std::string debugQuoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case 0: out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\u{{{:02X}}}", c);
            } else {
                out += ch;
            }
        }
    }
    out += "\"";
    return out;
}

std::string_view statusWord(protocol::ShellCompletions::Status status) {
    switch (status) {
    case protocol::ShellCompletions::Status::complete: return "ok";
    case protocol::ShellCompletions::Status::partial: return "more";
    case protocol::ShellCompletions::Status::none: return "none";
    case protocol::ShellCompletions::Status::busy: return "busy";
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so a
    // compiler can warn when a new status is not handled.
    return "none";
}

} // namespace

std::string shownText(std::string_view text, bool showBuffer) {
    if (showBuffer) {
        return cli::escapingControlCharacters(debugQuoted(text));
    }
    return std::to_string(text.size()) + "B";
}

double percentile(const std::vector<double>& sorted, double p) {
    const size_t n = sorted.size();
    const auto rounded = static_cast<size_t>(std::llround(p * static_cast<double>(n - 1)));
    return sorted[std::min(n - 1, rounded)];
}

std::string latencySummary(const std::vector<double>& latencies) {
    // A log as large as the input never starts sampling, so these percentiles come from all the
    // values. The minimum of 1 covers an empty input.
    LatencyLog log(std::max<std::size_t>(latencies.size(), 1));
    for (double latency : latencies) {
        log.add(latency);
    }
    return log.summary();
}

void LatencyLog::add(double latency) {
    // The first value replaces the initial 0, so the maximum is right even when all latencies are
    // negative.
    max_ = seen_ == 0 ? latency : std::max(max_, latency);
    ++seen_;
    if (sample_.size() < kept_) {
        sample_.push_back(latency);
        return;
    }
    // The new value gets a place with probability kept_ / seen_, and the one it replaces is picked
    // evenly. With room for 100,000, the 200,000th value has a one in two chance. seen_ must
    // already include this value, or the range would be one short.
    std::uniform_int_distribution<std::size_t> slot(0, seen_ - 1);
    if (std::size_t k = slot(random_); k < kept_) {
        sample_[k] = latency;
    }
}

std::string LatencyLog::summary() const {
    if (seen_ == 0) {
        return "edits=0";
    }
    // Sorting a copy keeps the method const and leaves the sample's slots alone.
    std::vector<double> sorted = sample_;
    std::sort(sorted.begin(), sorted.end());
    return fmt::format("edits={} p50={:.2f}ms p95={:.2f}ms p99={:.2f}ms max={:.2f}ms", seen_,
                       percentile(sorted, 0.5), percentile(sorted, 0.95), percentile(sorted, 0.99), max_);
}

size_t countNames(const protocol::ShellNames& names, protocol::ShellNames::Kind kind) {
    return static_cast<size_t>(
        std::count_if(names.names.begin(), names.names.end(), [&](const auto& n) { return n.kind == kind; }));
}

std::optional<double> editLatency(const protocol::ShellMessage& message, double receivedAt) {
    const auto* edit = std::get_if<protocol::EditState>(&message.value());
    if (!edit || !edit->sentAt) {
        return std::nullopt;
    }
    // Both times must be seconds on the same clock: sent at 10.0 and received at 10.0125 gives
    // 12.5.
    return (receivedAt - *edit->sentAt) * 1000;
}

std::string listenLine(std::int32_t pid, const protocol::ShellMessage& message, double receivedAt, bool showBuffer,
                       std::optional<double>* latency) {
    using namespace protocol;
    const std::string head = fmt::format("[{}] ", pid);
    // Overloaded has no catch-all here, so a message type added to the variant does not compile
    // until it has a line of its own.
    return head + std::visit(
        platform::Overloaded{
            [&](const Hello& m) { return fmt::format("hello {} {} tty={}", plain(m.shell), plain(m.version), plain(m.tty)); },
            [&](const ShellMessage::Prompt& m) {
                return fmt::format("prompt status={} cwd={}", m.exitStatus, shownText(m.cwd, showBuffer));
            },
            [&](const EditState& m) {
                std::string line = fmt::format("edit seq={} ctx={} keymap={} left={} right={}", m.seq, plain(m.context),
                                               plain(m.keymap), shownText(m.left, showBuffer),
                                               shownText(m.right, showBuffer));
                if (auto ms = editLatency(message, receivedAt)) {
                    // Written only for an edit with a sent-at time. For other messages the
                    // caller's value stays untouched, so a caller that reuses the variable has to
                    // reset it between messages.
                    if (latency) {
                        *latency = ms;
                    }
                    line += fmt::format(" latency={:.2f}ms", *ms);
                }
                return line;
            },
            [&](const ShellMessage::Finish& m) { return "finish line=" + shownText(m.line, showBuffer); },
            [&](const ShellMessage::KeyPress& m) { return fmt::format("key {} seq={}", wireWord(m.key), m.seq); },
            [&](const GridReport& m) {
                return fmt::format("grid seq={} row={} col={} {}x{} cell={}x{}px area={}x{}px", m.seq, m.row, m.column,
                                   m.size.columns, m.size.lines, m.size.cellWidth, m.size.cellHeight,
                                   m.size.areaWidth, m.size.areaHeight);
            },
            [&](const ValueRequest& m) {
                std::string wants;
                for (size_t i = 0; i < m.wants.size(); ++i) {
                    wants += (i ? "," : "") + plain(m.wants[i]);
                }
                return fmt::format("values wanted serial={} cwd={} {}", m.serial, shownText(m.cwd, showBuffer), wants);
            },
            [&](const ShellCompletions& m) {
                return fmt::format("shell completions id={} {} matches={}", m.id, statusWord(m.status), m.items.size());
            },
            [&](const ShellCommands& m) {
                return fmt::format("commands {} completed-by-shell={}", m.paths.size(), m.completed.size());
            },
            [&](const ShellNames& m) {
                return fmt::format("names aliases={} functions={} builtins={}",
                                   countNames(m, ShellNames::Kind::alias), countNames(m, ShellNames::Kind::function),
                                   countNames(m, ShellNames::Kind::builtin));
            },
            [&](const ShellMessage::Execute&) { return std::string("execute"); },
            [&](const ShellMessage::Stale&) { return std::string("stale (replace rejected)"); },
        },
        message.value());
}

} // namespace quillfen::tool

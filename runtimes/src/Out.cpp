/*
 * Writes the program's messages either as JSON events, one per line on standard output, or as
 * readable text on standard error. Text for a terminal has its control characters escaped before
 * the real line breaks are added, so a message cannot move the cursor or fake a line. JSON events
 * carry the values unescaped and leave that to the JSON writer. Progress reports are thinned out
 * by a threshold kept in the caller's reporter.
 */
#include "runtimes/src/Out.hpp"

#include "platform/Posix.hpp"
#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace quillfen::runtimes {

namespace out {

void writeStderr(std::string_view text) { platform::writeAll(STDERR_FILENO, text); }
void writeStdout(std::string_view text) { platform::writeAll(STDOUT_FILENO, text); }

std::string compact(const nlohmann::json& value) {
    // Indent -1 keeps the value on one line. With the replace handler, invalid UTF-8 turns into
    // the replacement character, where the default would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string pretty(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void printJsonLine(const nlohmann::json& value) {
    // One write() per line keeps a line whole; stdout is written unbuffered here.
    std::string line = compact(value);
    line += '\n';
    writeStdout(line);
}

std::string escapeControlChars(std::string_view text) {
    return platform::escapingControlCharacters(text, [](std::string& out, char32_t c) {
        switch (c) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c)); break;
        }
    });
}

std::string errorText(const Error& error) {
    const std::string longForm = error.longText();
    // Split first, so that the error's own line breaks survive while control characters within a
    // line are escaped.
    const auto lines = platform::splitLines(longForm);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += i == 0 ? "" : "\n";
        out += escapeControlChars(lines[i]);
    }
    return out;
}

nlohmann::json errorEvent(const Error& error) {
    nlohmann::json event = {{"event", "error"}, {"message", error.longText()}};
    // The key is present just when the error has a code, so readers must not count on it.
    if (auto code = errors::error_code(error)) {
        event["code"] = *code;
    }
    return event;
}

void info(bool json, std::string_view message) {
    if (json) {
        printJsonLine({{"event", "info"}, {"message", std::string(message)}});
    } else {
        writeStderr(escapeControlChars(message) + "\n");
    }
}

void step(bool json, std::string_view tool, std::string_view version, std::string_view stepName, std::string_view url) {
    // The JSON event leaves out the address, which appears in the text form alone.
    if (json) {
        printJsonLine({{"event", "step"},
                         {"tool", std::string(tool)},
                         {"version", std::string(version)},
                         {"step", std::string(stepName)}});
        return;
    }
    std::string line = fmt::format("{} {}: {}", tool, version, stepName);
    if (!url.empty()) {
        line += ' ';
        line += http::redactUrl(url);
    }
    writeStderr(escapeControlChars(line) + "\n");
}

void progress(ProgressReporter& reporter, std::string_view tool, std::string_view version, uint64_t done,
              std::optional<uint64_t> total) {
    // The first report is due at once, as the threshold starts at 0. A download that reaches its
    // known total is reported even below the threshold, so the last figure shown is the full size.
    bool due = done >= reporter.nextReportAt || (total && done == *total);
    if (!due) {
        return;
    }
    // Counted from the bytes done now, not from the old threshold: a report at 300000 puts the
    // next at 562144 or later.
    reporter.nextReportAt = done + 262144;
    if (reporter.json) {
        nlohmann::json event = {{"event", "progress"},
                                {"tool", std::string(tool)},
                                {"version", std::string(version)},
                                {"bytes", done},
                                {"total", nullptr}};
        // When the size is unknown the key stays in the event with null, so each event has the
        // same keys.
        if (total) {
            event["total"] = *total;
        }
        printJsonLine(event);
    } else if (reporter.showProgress) {
        double mib = static_cast<double>(done) / 1048576.0;
        // The carriage return goes back to the start of the line so that the next figure
        // overwrites this one; 1572864 bytes show as 1.5 MiB. Ending the line is left to the
        // caller.
        if (total) {
            writeStderr(fmt::format("\r  {:.1f} / {:.1f} MiB", mib, static_cast<double>(*total) / 1048576.0));
        } else {
            writeStderr(fmt::format("\r  {:.1f} MiB", mib));
        }
    }
}

void installed(bool json, std::string_view tool, std::string_view version, const std::string& path,
               const std::vector<std::string>& proofs) {
    if (json) {
        printJsonLine({{"event", "installed"},
                         {"tool", std::string(tool)},
                         {"version", std::string(version)},
                         {"path", path},
                         {"verified", proofs}});
        return;
    }
    std::string text;
    for (const auto& proof : proofs) {
        // Each proof is escaped on its own and then given its newline, so one proof takes one
        // line.
        text += escapeControlChars("  \u2713 " + proof) + "\n";
    }
    text += escapeControlChars(fmt::format("installed {} {} in {}", tool, version, path)) + "\n";
    writeStderr(text);
}

} // namespace out

namespace http {

std::string redactUrl(std::string_view url) {
    size_t scheme = url.find("://");
    size_t at = url.rfind('@');
    if (scheme == std::string_view::npos || at == std::string_view::npos || at < scheme + 3) {
        return std::string(url);
    }
    std::string_view userinfo = url.substr(scheme + 3, at - scheme - 3);
    if (userinfo.find('/') != std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, scheme + 3)) + "[redacted]@" + std::string(url.substr(at + 1));
}

} // namespace http

// Walks the word one UTF-8 sequence at a time, so characters beyond ASCII are copied whole while
// quotes, backslashes, controls and broken bytes are escaped.
std::string quoted(const std::string& word) {
    std::string out = "\"";
    size_t i = 0;
    while (i < word.size()) {
        auto b = static_cast<unsigned char>(word[i]);
        size_t len = platform::utf8SequenceLength(word, i);
        // Length 0 marks a byte that starts no valid sequence. It is shown in hex, 0xFF as \xFF,
        // and the walk resumes at the next byte.
        if (len == 0) {
            out += fmt::format("\\x{:02X}", b);
            ++i;
            continue;
        }
        if (len == 1) {
            switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\0': out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", b);
                } else {
                    out += static_cast<char>(b);
                }
            }
        } else if (b == 0xC2 && static_cast<unsigned char>(word[i + 1]) <= 0x9F) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(word[i + 1]));
        } else {
            out.append(word, i, len);
        }
        i += len;
    }
    return out + "\"";
}

} // namespace quillfen::runtimes

#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/MessageError.hpp"

namespace quillfen::runtimesclient {

// The error of every failed installer run and of the client's own checks: what() is the
// sentence the user sees; the code is the installer's machine-readable reason.
class RuntimesError : public platform::MessageError {
public:
    explicit RuntimesError(const std::string& message, std::optional<std::string> code = std::nullopt)
        : MessageError(message), code_(std::move(code)) {}
    const std::optional<std::string>& code() const { return code_; }
    // The installer cannot download Xcode without an Apple developer session.
    bool needsAppleSignIn() const { return code_ == "apple-sign-in-required"; }

    // The error of a run that ended with another status than 0, from its two outputs: the
    // last error event with a message, else the last line of standard error without the
    // installer's name.
    static RuntimesError fromOutputs(std::string_view stdoutData, std::string_view stderrData);

private:
    std::optional<std::string> code_;
};

// One event line of a streaming run that the app acts on.
struct InstallEvent {
    struct Step {
        std::string name;
        bool operator==(const Step&) const = default;
    };
    struct Progress {
        std::int64_t bytes = 0;
        std::optional<std::int64_t> total;
        bool operator==(const Progress&) const = default;
    };
    struct Installed {
        std::string version;
        bool operator==(const Installed&) const = default;
    };
    struct Error {
        std::string message;
        std::optional<std::string> code;
        bool operator==(const Error&) const = default;
    };
    std::variant<Step, Progress, Installed, Error> value;

    // One line without its line feed; none for lines the app does not act on ("info",
    // "output" steps, anything that is not an event object).
    static std::optional<InstallEvent> parse(std::string_view line);
    bool operator==(const InstallEvent&) const = default;
};

// The state of one install under way.
struct InstallProgress {
    std::string version;
    std::string step = "start";
    std::int64_t bytes = 0;
    std::optional<std::int64_t> total;

    // 0 to 1, for the progress bar.
    double fraction() const;
    // The sentence under the progress bar.
    std::string message() const;
    bool operator==(const InstallProgress&) const = default;
};

// Reads a streaming run's standard output as it arrives: complete lines are parsed at
// once; events go to the sink in line order, except error events, which are held (the
// last one wins) for the run's outcome. One buffer is kept and reused.
class EventLineReader {
public:
    using Sink = std::function<void(InstallEvent)>;
    explicit EventLineReader(Sink sink) : sink_(std::move(sink)) {}

    void feed(std::string_view bytes);
    // The end of output: a last line without a line feed counts too.
    void finish();
    const std::optional<InstallEvent::Error>& heldError() const { return held_; }

private:
    void handle(std::string_view line);

    Sink sink_;
    std::string buffer_;
    std::optional<InstallEvent::Error> held_;
};

} // namespace quillfen::runtimesclient

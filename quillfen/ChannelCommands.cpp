/*
 * Carries out the commands that work on the channel directory: printing its path, sending one
 * replacement to a shell, and listening to what the shells report. While listening, a collector
 * thread pops events from the hub and puts lines into a backlog, and the calling thread takes them
 * out and writes them. When the hub's stream ends, the collector finishes the backlog, which ends
 * the printing loop. Channel and frame errors are turned into ToolError on the way out.
 */
#include "quillfen/Commands.hpp"
#include "quillfen/HubSession.hpp"
#include "quillfen/ListenBacklog.hpp"
#include "quillfen/ListenFormat.hpp"
#include "quillfen/Pid.hpp"

#include "QuillfenPrompt/PromptService.hpp"
#include "cli-commands/Escape.hpp"
#include "platform/EventLoop.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"

#include <csignal>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace quillfen::tool {

namespace {

// Paths and operation names pass through here, so control characters in them are shown and not
// acted on by the terminal.
std::string quoted(const std::string& text) { return "\"" + cli::escapingControlCharacters(text) + "\""; }

// The errors as their case with its values, the way the tool reports channel failures.
std::string reflected(const hub::ChannelError& error) {
    using Case = hub::ChannelError::Case;
    switch (error.kind()) {
    case Case::symlink: return "symlink(" + quoted(error.path()) + ")";
    case Case::notADirectory: return "notADirectory(" + quoted(error.path()) + ")";
    case Case::notAFIFO: return "notAFIFO(" + quoted(error.path()) + ")";
    case Case::wrongOwner: return "wrongOwner(" + quoted(error.path()) + ")";
    // The mode is printed in octal behind a literal 0o, so 493 reads as 0o755, the form chmod
    // uses.
    case Case::insecureMode: return fmt::format("insecureMode({}, mode: 0o{:o})", quoted(error.path()), error.mode());
    case Case::hubAlreadyRunning: return "hubAlreadyRunning(" + quoted(error.path()) + ")";
    case Case::system: return fmt::format("system({}, errno: {})", quoted(error.operation()), error.errnum());
    }
    // Reached just for a value outside the enumeration, since the cases above return.
    return "unknown";
}

std::string reflected(const protocol::FrameError& error) {
    switch (error.kind()) {
    case protocol::FrameError::Case::reservedByte: return fmt::format("reservedByte(fieldIndex: {})", error.fieldIndex());
    case protocol::FrameError::Case::empty: return "empty";
    }
    return "unknown";
}

} // namespace

// Returns the error and leaves the throw to the caller. A hub that is already running gets a
// sentence of its own, because the user can act on it; other kinds are shown as their case and
// values.
ToolError hubFailure(const hub::ChannelError& error, const hub::ChannelDirectory& directory) {
    if (error.kind() == hub::ChannelError::Case::hubAlreadyRunning) {
        return ToolError::failure("another Quillfen app or `quillfen listen`/`quillfen preview` is attached to " +
                                  directory.path);
    }
    return ToolError::failure(reflected(error));
}

// Prepares the directory before the hub is built on it, and returns the hub already started. A
// ChannelError from any of the three steps leaves as a ToolError; other exceptions pass unchanged.
std::unique_ptr<hub::SessionHub> openSessionHub(const hub::ChannelDirectory& directory, hub::HubNotices notices) {
    try {
        directory.prepare();
        auto sessions = std::make_unique<hub::SessionHub>(directory, std::move(notices));
        sessions->start();
        return sessions;
    } catch (const hub::ChannelError& error) {
        throw hubFailure(error, directory);
    }
}

namespace {

// The soft limit on open files, for instance " (ulimit -n 1024)", with a leading space because it
// is appended to a message. If the limit can't be read the text is empty and the message stands
// without it.
std::string descriptorLimit() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? fmt::format(" (ulimit -n {})", limit.rlim_cur) : std::string();
}

// A listen run: what the hub reports becomes lines in the backlog, on a thread of its
// own, so a slow reader of the output never holds up the hub's stream.
class ListenSession {
public:
    // Opens and starts the hub, so construction throws a ToolError when the channel can't be used.
    // The backlog is built earlier, as the hub's notices may write to it from the moment the hub
    // starts.
    ListenSession(const hub::ChannelDirectory& directory, ShowBuffer showBuffer, const platform::UserPaths& paths)
        : showBuffer_(showBuffer), backlog_(ListenBacklog::Limits{}),
          sessions_(openSessionHub(directory, notices())),
          promptValues_(prompt::GitProbe{prompt::GitProbe::findExecutable(), 5, prompt::GitProbe::baseEnvironment(paths)},
                        [this](const protocol::AppMessage& message, std::int32_t pid) { sessions_->send(message, pid); }) {}

    hub::SessionHub& hub() { return *sessions_; }

    // Prints every line until the hub's stream has ended and its lines are out.
    void print(const ToolContext& context) {
        std::thread collector([this] { collect(); });
        while (auto line = backlog_.take()) {
            context.out.write(*line);
        }
        // The join must come before the summary: until then the collector may still be adding
        // latencies.
        collector.join();
        context.out.write(latencies_.summary() + "\n");
    }

private:
    // The callback keeps this, so the session must stay at one address while the hub lives.
    hub::HubNotices notices() {
        return hub::HubNotices{
            .shellsNotAttached =
                [this](std::size_t count, int errnum) {
                    if (count > 0) {
                        // Filed under 0 because the line belongs to no single shell.
                        backlog_.offer(0, fmt::format("not attached: {} shells, {}{}", count, std::strerror(errnum),
                                                      descriptorLimit()),
                                       ListenBacklog::Keep::always);
                    }
                },
        };
    }

    void collect() {
        while (auto event = sessions_->events()->pop()) {
            handle(*event);
        }
        // Without this, take would go on waiting for lines and print would not end.
        backlog_.finish();
    }

    void handle(const hub::HubEvent& event) {
        // The prompt service sees the event first, whatever its kind, and even if its line is
        // later dropped.
        promptValues_.handle(event);
        if (const auto* attached = event.get<hub::HubEvent::Attached>()) {
            backlog_.offer(attached->pid, fmt::format("[{}] attached", attached->pid), ListenBacklog::Keep::always);
            // A shell reports its edits only to a listener that introduced itself.
            sessions_->send(protocol::AppMessage::introduce(), attached->pid);
        } else if (const auto* detached = event.get<hub::HubEvent::Detached>()) {
            backlog_.offer(detached->pid, fmt::format("[{}] detached", detached->pid), ListenBacklog::Keep::always);
        } else if (const auto* message = event.get<hub::HubEvent::Message>()) {
            handleMessage(*message);
        }
    }

    void handleMessage(const hub::HubEvent::Message& message) {
        // Measured before the backlog is asked for room, so the summary also counts edits whose
        // lines are dropped.
        if (auto latency = editLatency(message.message, message.receivedAt)) {
            latencies_.add(*latency);
        }
        // Room is asked for per shell. Attach and detach lines skip this test and are offered with
        // Keep::always.
        if (!backlog_.hasRoom(message.pid)) {
            backlog_.drop(message.pid); // not even formatted: the hub may be flooding us
            return;
        }
        backlog_.offer(message.pid,
                       listenLine(message.pid, message.message, message.receivedAt, showBuffer_ == ShowBuffer::text));
    }

    const ShowBuffer showBuffer_;
    ListenBacklog backlog_;
    LatencyLog latencies_; // collector thread until it is joined
    std::unique_ptr<hub::SessionHub> sessions_;
    // Answers the shells' value requests through the hub; gone before the hub is.
    prompt::PromptService promptValues_;
};

// Ctrl-C stops the hub, which ends its stream and with it the session.
std::unique_ptr<platform::EventLoop> installInterruptHandler(hub::SessionHub& sessions) {
    // The handler keeps a reference to the hub, so the returned loop must be destroyed before the
    // hub. SIGINT has to be blocked before this is called.
    auto signals = std::make_unique<platform::EventLoop>();
    signals->watchSignals({SIGINT}, [&sessions](int) { sessions.stop(); });
    signals->startThread("quillfen.sigint");
    return signals;
}

} // namespace

// Just names the directory; it is not prepared here.
int runDir(const ToolContext& context) {
    context.out.write(hub::ChannelDirectory(context.paths).path + "\n");
    return 0;
}

// Needs five words: the pid and the four parts of the replacement. The directory is prepared
// before the pid is read, so trouble with the directory is reported ahead of a bad pid.
int runReplace(const Words& words, const ToolContext& context) {
    const auto message = protocol::AppMessage::replace(words[1], words[2], words[3], words[4]);
    try {
        const hub::ChannelDirectory directory = hub::ChannelDirectory(context.paths).prepare();
        const auto pid = parsePID(words[0]);
        if (!pid) {
            throw ToolError::failure("invalid pid: " + cli::escapingControlCharacters(words[0]));
        }
        directory.send(message, *pid);
    } catch (const hub::ChannelError& error) {
        throw ToolError::failure(reflected(error));
    } catch (const protocol::FrameError& error) {
        throw ToolError::failure(reflected(error));
    }
    return 0;
}

int runListen(ShowBuffer showBuffer, const ToolContext& context) {
    // Ctrl-C must reach the signal source, never the default action, in every thread.
    platform::EventLoop::blockSignals({SIGINT});
    const hub::ChannelDirectory directory(context.paths);
    // Comes after the signal is blocked, because threads started from here on inherit the blocked
    // mask.
    ListenSession session(directory, showBuffer, context.paths);
    context.out.write("listening on " + directory.path + " (Ctrl-C to stop)\n");
    auto signals = installInterruptHandler(session.hub());
    session.print(context);
    // Ends the handler while the hub it refers to still exists, and before the hub's result is
    // read.
    signals.reset();
    // The stream can also end because the hub failed; this turns that case into an error and not a
    // normal exit.
    if (auto failure = session.hub().failure()) {
        throw hubFailure(*failure, directory);
    }
    return 0;
}

} // namespace quillfen::tool

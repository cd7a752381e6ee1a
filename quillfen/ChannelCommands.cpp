#include "quillfen/Commands.hpp"
#include "quillfen/ListenFormat.hpp"
#include "quillfen/Pid.hpp"

#include "cli-commands/Escape.hpp"
#include "platform/EventLoop.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"

#include <csignal>
#include <fmt/format.h>
#include <memory>

namespace quillfen::tool {

namespace {

std::string quoted(const std::string& text) { return "\"" + cli::escapingControlCharacters(text) + "\""; }

// The errors as their case with its values, the way the tool reports channel failures.
std::string reflected(const hub::ChannelError& error) {
    using Case = hub::ChannelError::Case;
    switch (error.kind()) {
    case Case::symlink: return "symlink(" + quoted(error.path()) + ")";
    case Case::notADirectory: return "notADirectory(" + quoted(error.path()) + ")";
    case Case::notAFIFO: return "notAFIFO(" + quoted(error.path()) + ")";
    case Case::wrongOwner: return "wrongOwner(" + quoted(error.path()) + ")";
    case Case::insecureMode: return fmt::format("insecureMode({}, mode: 0o{:o})", quoted(error.path()), error.mode());
    case Case::hubAlreadyRunning: return "hubAlreadyRunning(" + quoted(error.path()) + ")";
    case Case::system: return fmt::format("system({}, errno: {})", quoted(error.operation()), error.errnum());
    }
    return "unknown";
}

std::string reflected(const protocol::FrameError& error) {
    switch (error.kind()) {
    case protocol::FrameError::Case::reservedByte: return fmt::format("reservedByte(fieldIndex: {})", error.fieldIndex());
    case protocol::FrameError::Case::empty: return "empty";
    }
    return "unknown";
}

ToolError hubFailure(const hub::ChannelError& error, const hub::ChannelDirectory& directory) {
    if (error.kind() == hub::ChannelError::Case::hubAlreadyRunning) {
        return ToolError::failure("another Quillfen app or `quillfen listen`/`quillfen preview` is attached to " +
                                  directory.path);
    }
    return ToolError::failure(reflected(error));
}

std::unique_ptr<hub::SessionHub> openSessionHub(const hub::ChannelDirectory& directory) {
    try {
        directory.prepare();
        auto sessions = std::make_unique<hub::SessionHub>(directory);
        sessions->start();
        return sessions;
    } catch (const hub::ChannelError& error) {
        throw hubFailure(error, directory);
    }
}

// Ctrl-C stops the hub, which ends its stream and with it the session.
std::unique_ptr<platform::EventLoop> installInterruptHandler(hub::SessionHub& sessions) {
    auto signals = std::make_unique<platform::EventLoop>();
    signals->watchSignals({SIGINT}, [&sessions](int) { sessions.stop(); });
    signals->startThread("quillfen.sigint");
    return signals;
}

std::string eventLine(const hub::HubEvent& event, hub::SessionHub& sessions, ShowBuffer showBuffer,
                      std::vector<double>& latencies) {
    if (const auto* attached = event.get<hub::HubEvent::Attached>()) {
        // A shell reports its edits only to a listener that introduced itself.
        sessions.send(protocol::AppMessage::introduce(), attached->pid);
        return fmt::format("[{}] attached", attached->pid);
    }
    if (const auto* detached = event.get<hub::HubEvent::Detached>()) {
        return fmt::format("[{}] detached", detached->pid);
    }
    const auto& message = *event.get<hub::HubEvent::Message>();
    std::optional<double> latency;
    std::string line = listenLine(message.pid, message.message, message.receivedAt, showBuffer == ShowBuffer::text,
                                  &latency);
    if (latency) {
        latencies.push_back(*latency);
    }
    return line;
}

} // namespace

int runDir(const ToolContext& context) {
    context.out.write(hub::ChannelDirectory().path + "\n");
    return 0;
}

int runReplace(const Words& words, const ToolContext&) {
    const auto message = protocol::AppMessage::replace(words[1], words[2], words[3], words[4]);
    try {
        const hub::ChannelDirectory directory = hub::ChannelDirectory().prepare();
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
    const hub::ChannelDirectory directory;
    auto sessions = openSessionHub(directory);
    context.out.write("listening on " + directory.path + " (Ctrl-C to stop)\n");
    auto signals = installInterruptHandler(*sessions);

    std::vector<double> latencies;
    const auto events = sessions->events();
    while (auto event = events->pop()) {
        context.out.write(eventLine(*event, *sessions, showBuffer, latencies) + "\n");
    }
    signals.reset();
    context.out.write(latencySummary(latencies) + "\n");
    if (auto failure = sessions->failure()) {
        throw hubFailure(*failure, directory);
    }
    return 0;
}

} // namespace quillfen::tool

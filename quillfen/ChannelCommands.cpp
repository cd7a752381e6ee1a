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
#include <cstdlib>
#include <fmt/format.h>
#include <memory>

namespace quillfen::tool {

namespace {

std::string quoted(const std::string& text) { return "\"" + cli::escapingControlCharacters(text) + "\""; }

} // namespace

// The error as its case with its values, the way the tool reports channel failures.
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

void runDir() {
    printOut(hub::ChannelDirectory().path + "\n");
    std::exit(0);
}

void runReplace(const Words& words) {
    const auto message = protocol::AppMessage::replace(words[1], words[2], words[3], words[4]);
    try {
        const hub::ChannelDirectory directory = hub::ChannelDirectory().prepare();
        const auto pid = parsePID(words[0]);
        if (!pid) {
            fail("invalid pid: " + cli::escapingControlCharacters(words[0]));
        }
        directory.send(message, *pid);
    } catch (const hub::ChannelError& error) {
        fail(reflected(error));
    } catch (const protocol::FrameError& error) {
        fail(fmt::format("frame({})", quoted(error.what())));
    }
    std::exit(0);
}

void runListen(bool showBuffer) {
    // Ctrl-C must reach the signal source, never the default action, in every thread.
    platform::EventLoop::blockSignals({SIGINT});
    const hub::ChannelDirectory directory;
    std::unique_ptr<hub::SessionHub> sessions;
    try {
        directory.prepare();
        sessions = std::make_unique<hub::SessionHub>(directory);
        sessions->start();
    } catch (const hub::ChannelError& error) {
        if (error.kind() == hub::ChannelError::Case::hubAlreadyRunning) {
            fail("another Quillfen app or `quillfen listen`/`quillfen preview` is attached to " + directory.path);
        }
        fail(reflected(error));
    }
    printOut("listening on " + directory.path + " (Ctrl-C to stop)\n");

    auto signals = std::make_unique<platform::EventLoop>();
    hub::SessionHub* hubPointer = sessions.get();
    signals->watchSignals({SIGINT}, [hubPointer](int) { hubPointer->stop(); });
    signals->startThread("quillfen.sigint");

    std::vector<double> latencies;
    const auto events = sessions->events();
    while (auto event = events->pop()) {
        std::string line;
        if (const auto* attached = event->get<hub::HubEvent::Attached>()) {
            line = fmt::format("[{}] attached", attached->pid);
            // A shell reports its edits only to a listener that introduced itself.
            sessions->send(protocol::AppMessage::introduce(), attached->pid);
        } else if (const auto* detached = event->get<hub::HubEvent::Detached>()) {
            line = fmt::format("[{}] detached", detached->pid);
        } else if (const auto* message = event->get<hub::HubEvent::Message>()) {
            std::optional<double> latency;
            line = listenLine(message->pid, message->message, message->receivedAt, showBuffer, &latency);
            if (latency) {
                latencies.push_back(*latency);
            }
        }
        printOut(line + "\n");
    }
    signals.reset();
    printOut(latencySummary(latencies) + "\n");
    sessions.reset();
    std::exit(0);
}

} // namespace quillfen::tool

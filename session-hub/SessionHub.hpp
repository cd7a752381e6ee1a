#pragma once
#include "platform/Clock.hpp"
#include "platform/Posix.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/EventStream.hpp"
#include "session-hub/HubEvent.hpp"
#include "shell-protocol/AppMessage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <set>

namespace quillfen::platform {
class EventLoop;
}

namespace quillfen::hub {

using HubEventStream = EventStream<HubEvent>;

// What the hub tells its owner besides the events. Called on the hub's thread: hand
// the news over, never call back into the hub.
struct HubNotices {
    // Live shells left unattached because this process has no descriptors to spare
    // (errno EMFILE or ENFILE), each time their number changes. They are tried again at
    // the next change in the directory.
    std::function<void(std::size_t count, int errnum)> shellsNotAttached;
};

// The app's end of all live shells in one channel directory. It holds the directory's
// "hub.lock" for its whole life, attaches every live shell whose pipe pair appears,
// decodes what the shells write and hands it out as HubEvents through events(), and
// writes app messages into an attached shell's down pipe. A new pipe pair under a pid it
// knows (a shell that replaced itself with `exec`) ends the old session, detached, and
// starts another.
//
// When the directory or its lock file is removed or replaced, the hub makes the
// directory again and takes a fresh lock, so it neither goes deaf to new shells nor lets
// a second hub start beside it; when it cannot, it stops (failure says why).
//
// All state lives on one event loop thread, "quillfen.session-hub". start, send,
// sessionPIDs and stop run there synchronously and must not be called from it.
class SessionHub {
public:
    // Takes the lock; throws ChannelError (hubAlreadyRunning when another hub holds it).
    // The directory should have passed ChannelDirectory::prepare. Messages are stamped
    // with the clock's date when they arrive.
    explicit SessionHub(ChannelDirectory directory, HubNotices notices = {},
                        std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());
    // Stops the hub if needed, then releases the lock.
    ~SessionHub();
    SessionHub(const SessionHub&) = delete;
    SessionHub& operator=(const SessionHub&) = delete;

    const ChannelDirectory& directory() const { return directory_; }

    // The ordered event stream; it finishes after stop. Consumers may keep it beyond
    // the hub's life.
    const std::shared_ptr<HubEventStream>& events() const { return events_; }

    // Watches the directory and attaches the shells already present (their attached
    // events are queued before it returns); throws ChannelError. Later calls do nothing.
    void start();

    // True when the whole frame went into that attached shell's down pipe.
    bool send(const protocol::AppMessage& message, std::int32_t pid);

    std::set<std::int32_t> sessionPIDs();

    // Why the hub stopped on its own (its directory could not be made again, or another
    // hub took the lock meanwhile); none while it runs or after a plain stop.
    std::optional<ChannelError> failure();

    // Ends the watch, closes every shell without detached events and finishes the
    // stream. Safe to call more than once.
    void stop();

    // Most bytes read from one shell's pipe per wake-up, so a shell that floods its
    // pipe cannot starve the others; what is left is read on the next round.
    static constexpr std::size_t readBufferSize = 65'536;
    static constexpr std::size_t maxReadPerWakeup = 4 * readBufferSize;

private:
    struct State;

    ChannelDirectory directory_;
    std::shared_ptr<HubEventStream> events_;
    std::shared_ptr<State> state_;
    std::unique_ptr<platform::EventLoop> loop_; // declared last: joined first
};

} // namespace quillfen::hub

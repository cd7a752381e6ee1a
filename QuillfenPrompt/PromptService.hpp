#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "QuillfenPrompt/GitProbe.hpp"
#include "session-hub/HubEvent.hpp"
#include "shell-protocol/AppMessage.hpp"

namespace quillfen::prompt {

// Answers live shells' value requests ("Q" frames) with the git state of their folder.
// It remembers each shell's newest request serial and replies only while the answered
// request is still the newest, so a shell that asked again never gets a stale answer,
// and a shell that detached gets nothing.
//
// Whoever runs a hub hosts one: build it with a send function that writes into the
// hub, and pass it every HubEvent from the task that consumes the hub's events.
// handle() never blocks on git: requests run on a bounded pool of worker threads,
// started as requests find no idle one, so a service nobody asks holds no thread.
// Destroy the service before the hub its send function writes to: destruction drops
// the requests still waiting and waits for those being answered. A request whose work
// fails is logged and left unanswered; the worker goes on with the next one.
class PromptService {
public:
    // Called from the worker threads.
    using Send = std::function<void(const protocol::AppMessage& message, std::int32_t pid)>;
    // The git state of a folder, called from the worker threads.
    using Probe = std::function<std::optional<GitStatus>(const std::string& folder)>;

    // Requests block on git; this many run at once across all shells.
    static constexpr unsigned defaultWorkers = 16;

    PromptService(GitProbe git, Send send, unsigned workers = defaultWorkers);
    PromptService(Probe git, Send send, unsigned workers = defaultWorkers);
    ~PromptService();
    PromptService(const PromptService&) = delete;
    PromptService& operator=(const PromptService&) = delete;

    // Takes one hub event; returns at once.
    void handle(const hub::HubEvent& event);
    // True when the serial is the shell's newest recorded request.
    bool isLatest(std::int32_t pid, std::uint64_t serial) const;

private:
    struct Request {
        std::uint64_t serial = 0;
        std::string cwd;
        std::vector<std::string> wants;
        std::int32_t pid = 0;
    };

    void compute(const Request& request);
    // compute, with a failure kept to its request.
    void answer(const Request& request);
    void work();

    const Probe git_;
    const Send send_;

    mutable std::mutex latestMutex_; // guards latest_ only; never held around git or send
    std::unordered_map<std::int32_t, std::uint64_t> latest_;

    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool stopping_ = false;
    unsigned bound_;
    unsigned idle_ = 0; // workers waiting for a request
    std::vector<std::thread> workers_;
};

} // namespace quillfen::prompt

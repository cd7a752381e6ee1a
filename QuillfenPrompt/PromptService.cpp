/*
 * Queues value requests and answers them on worker threads. handle records a request's serial as
 * its shell's newest, queues the request and starts a worker if too few are idle; work takes
 * requests in order of arrival and passes them through answer to compute. compute checks the
 * serial before and after the git probe, so an outdated request costs no probe and gets no reply.
 * latestMutex_ and queueMutex_ are never held together.
 */
#include "QuillfenPrompt/PromptService.hpp"

#include "platform/Desktop/Log.hpp"
#include "platform/SerialQueue.hpp"

#include <algorithm>
#include <system_error>

namespace quillfen::prompt {

PromptService::PromptService(GitProbe git, Send send, unsigned workers)
    : PromptService(Probe([git = std::move(git)](const std::string& folder) { return git.status(folder); }),
                    std::move(send), workers) {}

// At least one worker is allowed, or with a bound of 0 requests would wait forever.
PromptService::PromptService(Probe git, Send send, unsigned workers)
    : git_(std::move(git)), send_(std::move(send)), bound_(std::max(1u, workers)) {}

PromptService::~PromptService() {
    {
        // stopping_ changes under the lock so a worker about to sleep can't miss it. The lock is
        // released before the joins, because woken workers need it to leave.
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void PromptService::handle(const hub::HubEvent& event) {
    if (const auto* detached = event.get<hub::HubEvent::Detached>()) {
        std::lock_guard lock(latestMutex_);
        latest_.erase(detached->pid);
        return;
    }
    const auto* message = event.get<hub::HubEvent::Message>();
    const auto* request = message ? message->message.get<protocol::ValueRequest>() : nullptr;
    if (!request) {
        return;
    }
    {
        // Recorded before the request is queued; a quick worker would otherwise find the serial
        // unknown and drop the request.
        std::lock_guard lock(latestMutex_);
        latest_[message->pid] = request->serial;
    }
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(Request{request->serial, request->cwd, request->wants, message->pid});
        // Compares with the queue's size because a worker that was notified but hasn't woken still
        // counts as idle. Two requests and one idle worker start another thread.
        if (queue_.size() > idle_ && workers_.size() < bound_) {
            workers_.emplace_back([this] {
                platform::setCurrentThreadName("quillfen.prompt-values");
                work();
            });
        }
    }
    wake_.notify_one();
}

bool PromptService::isLatest(std::int32_t pid, std::uint64_t serial) const {
    std::lock_guard lock(latestMutex_);
    const auto found = latest_.find(pid);
    return found != latest_.end() && found->second == serial;
}

void PromptService::work() {
    while (true) {
        Request request;
        {
            std::unique_lock lock(queueMutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_) {
                return;
            }
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        answer(request);
    }
}

// Any program of the user can write a request: one that breaks something on the way
// must not take the process, and with it every shell's popup, down.
void PromptService::answer(const Request& request) {
    const platform::Log log("dev.quillfen", "prompt");
    try {
        compute(request);
    } catch (const std::system_error& error) {
        // Its text may name the shell's folder; the code says enough.
        log.error("a value request of shell {} went unanswered: {}", request.pid, error.code().message());
    } catch (...) {
        log.error("a value request of shell {} went unanswered", request.pid);
    }
}

void PromptService::compute(const Request& request) {
    if (!isLatest(request.pid, request.serial)) {
        return;
    }
    std::vector<protocol::PromptValue> values;
    if (std::find(request.wants.begin(), request.wants.end(), "git") != request.wants.end()) {
        if (const auto status = git_(request.cwd)) {
            values = status->promptValues();
        }
    }
    if (isLatest(request.pid, request.serial)) {
        send_(protocol::AppMessage::values(request.serial, std::move(values)), request.pid);
    }
}

} // namespace quillfen::prompt

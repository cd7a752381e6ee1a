#pragma once
// The app's side of the channel for the end-to-end tests: the real session hub on the
// channel directory, answering each attached shell with an introduce frame as the app
// does, keeping every message in arrival order and sending app messages.
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/ShellMessage.hpp"
#include "testing/Tmux.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::shell::e2e {

using protocol::AppMessage;
using protocol::ShellMessage;

class LiveShells {
public:
    explicit LiveShells(const std::string& directory)
        : hub_(std::make_unique<hub::SessionHub>(hub::ChannelDirectory(directory).prepare())) {
        hub_->start();
    }
    ~LiveShells() { stop(); }
    LiveShells(const LiveShells&) = delete;
    LiveShells& operator=(const LiveShells&) = delete;

    // Stops the hub: the shells lose their reader without being told.
    void stop() {
        if (hub_) {
            hub_->stop();
            hub_.reset();
        }
    }

    // Waits until the shell with this pid is attached (its pipe pair opened).
    bool waitAttached(std::int32_t pid) {
        return testing::Tmux::waitUntil([&] {
            pump();
            return sessions_[pid].attached;
        });
    }

    // Waits for a message of pid, not yet seen by an earlier wait, that satisfies the
    // predicate; messages before it are passed over.
    std::optional<ShellMessage> waitFor(std::int32_t pid, const std::function<bool(const ShellMessage&)>& predicate,
                                        std::chrono::milliseconds timeout = testing::Tmux::defaultTimeout) {
        std::optional<ShellMessage> found;
        testing::Tmux::waitUntil(
            [&] {
                pump();
                auto& s = sessions_[pid];
                while (s.next < s.messages.size()) {
                    const auto& m = s.messages[s.next++];
                    if (predicate(m)) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    template <class T>
    std::optional<T> waitFor(std::int32_t pid, const std::function<bool(const T&)>& predicate = {},
                             std::chrono::milliseconds timeout = testing::Tmux::defaultTimeout) {
        auto m = waitFor(
            pid,
            [&](const ShellMessage& message) {
                const T* value = message.template get<T>();
                return value && (!predicate || predicate(*value));
            },
            timeout);
        if (!m) {
            return std::nullopt;
        }
        return *m->template get<T>();
    }

    // Waits for a message of that type among all of pid's messages, seen by a wait or not.
    template <class T>
    std::optional<T> waitAny(std::int32_t pid) {
        std::optional<T> found;
        testing::Tmux::waitUntil([&] { return (found = first<T>(pid)).has_value(); });
        return found;
    }

    // The latest message of that type so far.
    template <class T>
    std::optional<T> last(std::int32_t pid) {
        const auto& all = messages(pid);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (const T* value = it->template get<T>()) {
                return *value;
            }
        }
        return std::nullopt;
    }

    // The first message of that type so far, seen by a wait or not.
    template <class T>
    std::optional<T> first(std::int32_t pid) {
        for (const auto& m : messages(pid)) {
            if (const T* value = m.template get<T>()) {
                return *value;
            }
        }
        return std::nullopt;
    }

    // The kinds of the messages so far, for failure output.
    std::string describe(std::int32_t pid) {
        static const char* names[] = {"hello", "prompt", "edit", "finish", "key", "grid", "valueRequest",
                                      "shellCompletions", "commands", "names", "execute", "stale"};
        std::string out;
        for (const auto& m : messages(pid)) {
            out += names[static_cast<int>(m.kind())];
            if (auto e = m.template get<protocol::EditState>()) {
                out += "(" + e->left + "|" + e->right + ")";
            }
            out += " ";
        }
        return out;
    }

    // Every message of pid so far, in order.
    const std::vector<ShellMessage>& messages(std::int32_t pid) {
        pump();
        return sessions_[pid].messages;
    }

    // Later waits only look at messages that arrive from now on.
    void skipSeen(std::int32_t pid) {
        pump();
        sessions_[pid].next = sessions_[pid].messages.size();
    }

    bool send(const AppMessage& message, std::int32_t pid) { return hub_ && hub_->send(message, pid); }

private:
    struct Session {
        bool attached = false;
        std::vector<ShellMessage> messages;
        std::size_t next = 0;
    };

    void pump() {
        if (!hub_) {
            return;
        }
        while (auto event = hub_->events()->tryPop()) {
            if (auto a = event->get<hub::HubEvent::Attached>()) {
                sessions_[a->pid].attached = true;
                hub_->send(AppMessage::introduce(), a->pid);
            } else if (auto m = event->get<hub::HubEvent::Message>()) {
                sessions_[m->pid].messages.push_back(m->message);
            } else if (auto d = event->get<hub::HubEvent::Detached>()) {
                sessions_[d->pid].attached = false;
            }
        }
    }

    std::unique_ptr<hub::SessionHub> hub_;
    std::map<std::int32_t, Session> sessions_;
};

} // namespace quillfen::shell::e2e

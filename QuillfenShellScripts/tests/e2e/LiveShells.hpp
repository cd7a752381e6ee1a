#pragma once
// The app's side of the channel for the end-to-end tests: attaches the shells that
// appear in the channel directory, answers each with an introduce frame as the app does,
// keeps every message in arrival order and sends app messages.
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "shell-protocol/ShellMessage.hpp"
#include "testing/Tmux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::shell::e2e {

using protocol::AppMessage;
using protocol::ShellMessage;

class LiveShells {
public:
    explicit LiveShells(std::string directory) : directory_(std::move(directory)) {}
    ~LiveShells() { stop(); }
    LiveShells(const LiveShells&) = delete;
    LiveShells& operator=(const LiveShells&) = delete;

    // Closes every pipe: the shells lose their reader without being told.
    void stop() {
        for (auto& [pid, s] : sessions_) {
            ::close(s.up);
            ::close(s.down);
        }
        sessions_.clear();
    }

    // Waits until the shell with this pid is attached (its pipe pair opened).
    bool waitAttached(std::int32_t pid) {
        return testing::Tmux::waitUntil([&] {
            pump();
            return sessions_.contains(pid);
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

    bool send(const AppMessage& message, std::int32_t pid) {
        auto it = sessions_.find(pid);
        if (it == sessions_.end()) {
            return false;
        }
        std::string bytes = protocol::Frame{message.fields()}.encode();
        return ::write(it->second.down, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    struct Session {
        int up = -1;
        int down = -1;
        protocol::FrameDecoder decoder;
        std::vector<ShellMessage> messages;
        std::size_t next = 0;
    };

    void pump() {
        if (DIR* dir = ::opendir(directory_.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name.size() < 4 || name.substr(name.size() - 3) != ".up") {
                    continue;
                }
                std::int32_t pid = std::stoi(name.substr(0, name.size() - 3));
                if (sessions_.contains(pid) && sessions_[pid].up >= 0) {
                    continue;
                }
                int up = ::open((directory_ + "/" + name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                int down = ::open((directory_ + "/" + std::to_string(pid) + ".dn").c_str(),
                                  O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
                if (up < 0 || down < 0) {
                    if (up >= 0) ::close(up);
                    if (down >= 0) ::close(down);
                    continue;
                }
                auto& s = sessions_[pid];
                s.up = up;
                s.down = down;
                send(AppMessage::introduce(), pid);
            }
            ::closedir(dir);
        }
        char buffer[65536];
        for (auto& [pid, s] : sessions_) {
            if (s.up < 0) {
                continue;
            }
            while (true) {
                ssize_t n = ::read(s.up, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                for (auto& fields : s.decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                    try {
                        s.messages.emplace_back(fields);
                    } catch (const std::exception&) {
                        // Not a message: the app drops it too.
                    }
                }
            }
        }
    }

    std::string directory_;
    std::map<std::int32_t, Session> sessions_;
};

} // namespace quillfen::shell::e2e

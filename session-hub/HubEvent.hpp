#pragma once
#include "shell-protocol/ShellMessage.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace quillfen::hub {

// What the session hub reports, in order: per shell attached first, then its
// messages in the order their frames ended, then detached.
class HubEvent {
public:
    // The shell's pipe pair was opened and is being read.
    struct Attached {
        std::int32_t pid = 0;
        bool operator==(const Attached&) const = default;
    };
    // One decoded frame from that shell.
    struct Message {
        std::int32_t pid = 0;
        protocol::ShellMessage message;
        double receivedAt = 0; // seconds since 1970
        bool operator==(const Message&) const = default;
    };
    // The shell's process exited and its pipes were closed.
    struct Detached {
        std::int32_t pid = 0;
        bool operator==(const Detached&) const = default;
    };

    enum class Case { attached, message, detached };
    using Value = std::variant<Attached, Message, Detached>;

    template <class T>
        requires(std::is_constructible_v<Value, T &&> && !std::is_same_v<std::remove_cvref_t<T>, HubEvent>)
    HubEvent(T&& value) : value_(std::forward<T>(value)) {}

    static HubEvent attached(std::int32_t pid) { return Attached{pid}; }
    static HubEvent message(std::int32_t pid, protocol::ShellMessage message, double receivedAt) {
        return Message{pid, std::move(message), receivedAt};
    }
    static HubEvent detached(std::int32_t pid) { return Detached{pid}; }

    Case kind() const { return static_cast<Case>(value_.index()); }
    std::int32_t pid() const {
        return std::visit([](const auto& v) { return v.pid; }, value_);
    }
    const Value& value() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const HubEvent&) const = default;

private:
    Value value_;
};

} // namespace quillfen::hub

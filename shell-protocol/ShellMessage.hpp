#pragma once
#include "shell-protocol/MessageError.hpp"
#include "shell-protocol/ShellRecords.hpp"

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillfen::protocol {

// A message from a shell (its up pipe).
class ShellMessage {
public:
    struct Prompt {
        std::int32_t exitStatus = 0;
        std::string cwd;
        bool operator==(const Prompt&) const = default;
    };
    struct Finish {
        std::string line;
        bool operator==(const Finish&) const = default;
    };
    struct KeyPress {
        Key key = Key::tab;
        std::uint64_t seq = 0;
        bool operator==(const KeyPress&) const = default;
    };
    struct Execute {
        bool operator==(const Execute&) const = default;
    };
    struct Stale {
        bool operator==(const Stale&) const = default;
    };

    // The cases in order; kind() is the index of the value's alternative.
    enum class Case { hello, prompt, edit, finish, key, grid, valueRequest, shellCompletions, commands, names, execute, stale };
    using Value = std::variant<Hello, Prompt, EditState, Finish, KeyPress, GridReport, ValueRequest, ShellCompletions,
                               ShellCommands, ShellNames, Execute, Stale>;

    // From one case's payload, e.g. ShellMessage(Hello{...}).
    template <class T>
        requires(std::is_constructible_v<Value, T &&> && !std::is_same_v<std::remove_cvref_t<T>, ShellMessage>)
    ShellMessage(T&& value) : value_(std::forward<T>(value)) {}
    // Decodes one frame's fields; throws MessageError.
    explicit ShellMessage(const std::vector<std::string>& fields);
    static ShellMessage decode(std::span<const std::string_view> fields);

    Case kind() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }

    bool operator==(const ShellMessage&) const = default;

private:
    Value value_;
};

} // namespace quillfen::protocol

#pragma once
#include "shell-protocol/ShellRecords.hpp"

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillfen::protocol {

// Why a frame's fields do not form a shell message.
class MessageError : public std::exception {
public:
    enum class Case { unknownType, malformed, invalidNumber, unknownKey };

    static MessageError unknownType(std::string field) { return {Case::unknownType, std::move(field), 0}; }
    static MessageError malformed(std::string type, std::int64_t fieldCount) {
        return {Case::malformed, std::move(type), fieldCount};
    }
    static MessageError invalidNumber(std::string field) { return {Case::invalidNumber, std::move(field), 0}; }
    static MessageError unknownKey(std::string field) { return {Case::unknownKey, std::move(field), 0}; }

    Case kind() const { return case_; }
    // The offending field; for malformed the frame's type.
    const std::string& text() const { return text_; }
    // Fields in the frame, the type included (malformed only).
    std::int64_t fieldCount() const { return fieldCount_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const MessageError& other) const {
        return case_ == other.case_ && text_ == other.text_ && fieldCount_ == other.fieldCount_;
    }

private:
    MessageError(Case c, std::string text, std::int64_t count);
    Case case_;
    std::string text_;
    std::int64_t fieldCount_;
    std::string message_;
};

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

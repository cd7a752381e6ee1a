/*
 * Holds one outgoing message as a variant with one payload struct per kind. It is built from a
 * payload or through the static factories, and its accessors are read-only. fields() then turns
 * the payload into the text fields of a frame. Equality compares the kind first and then the
 * payload.
 */
#pragma once
#include "shell-protocol/ShellRecords.hpp"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillfen::protocol {

// A message from the app to one shell (its down pipe).
class AppMessage {
public:
    // Replace the line with newLeft/newRight only if it still is expectLeft/expectRight.
    struct Replace {
        std::string expectLeft;
        std::string expectRight;
        std::string newLeft;
        std::string newRight;
        bool operator==(const Replace&) const = default;
    };
    // fields() sends the serial and then each entry as two consecutive fields, key first, in
    // vector order.
    struct Values {
        std::uint64_t serial = 0;
        std::vector<PromptValue> values;
        bool operator==(const Values&) const = default;
    };
    struct CaptureCompletions {
        std::uint64_t id = 0;
        std::string command;
        std::string line;
        bool operator==(const CaptureCompletions&) const = default;
    };
    // Carries no data, so two of these are always equal, and only the type letter is sent.
    struct ThemeChanged {
        bool operator==(const ThemeChanged&) const = default;
    };
    struct Introduce {
        bool operator==(const Introduce&) const = default;
    };

    // Must keep the order of the alternatives in Value, because kind() casts the variant index: a
    // Values payload has index 2, which is Case::values.
    enum class Case { replace, popup, values, captureCompletions, themeChanged, introduce };
    using Value = std::variant<Replace, PopupState, Values, CaptureCompletions, ThemeChanged, Introduce>;

    // From one case's payload, e.g. AppMessage(PopupState{...}).
    template <class T>
        requires(std::is_constructible_v<Value, T &&> && !std::is_same_v<std::remove_cvref_t<T>, AppMessage>)
    AppMessage(T&& value) : value_(std::forward<T>(value)) {}

    // Takes the strings by value so that a caller can move them in; the Replace becomes an
    // AppMessage through the converting constructor, which must stay non-explicit for this.
    static AppMessage replace(std::string expectLeft, std::string expectRight, std::string newLeft, std::string newRight) {
        return Replace{std::move(expectLeft), std::move(expectRight), std::move(newLeft), std::move(newRight)};
    }
    static AppMessage popup(PopupState state) { return state; }
    static AppMessage values(std::uint64_t serial, std::vector<PromptValue> values) {
        return Values{serial, std::move(values)};
    }
    static AppMessage captureCompletions(std::uint64_t id, std::string command, std::string line) {
        return CaptureCompletions{id, std::move(command), std::move(line)};
    }
    static AppMessage themeChanged() { return ThemeChanged{}; }
    static AppMessage introduce() { return Introduce{}; }

    // The frame fields, type letter first. Never fails; reserved bytes are refused
    // later by Frame::encode.
    std::vector<std::string> fields() const;

    Case kind() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    bool operator==(const AppMessage&) const = default;

private:
    Value value_;
};

} // namespace quillfen::protocol

/*
 * Translates the protocol's enum values into the words sent on the wire and back. Three constexpr
 * tables pair values with words, and both directions scan the same table, so one row serves
 * reading and writing alike. The public functions at the end just bind a table to one of the two
 * templates.
 */
#include "shell-protocol/ShellRecords.hpp"

#include <array>
#include <utility>

namespace quillfen::protocol {
namespace {

// Matches the exact text, so case counts: "tab" gives Key::tab, while "Tab" runs past the last row
// and gives nullopt.
template <class E, std::size_t N>
std::optional<E> fromWord(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view word) {
    for (const auto& [value, text] : table) {
        if (text == word) {
            return value;
        }
    }
    return std::nullopt;
}

// A value without a row gives an empty view, not an error, so a new enum case needs a row in its
// table.
template <class E, std::size_t N>
std::string_view toWord(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, text] : table) {
        if (v == value) {
            return text;
        }
    }
    return {};
}

// Keep the size equal to the number of rows: a spare element would be value-initialized to the
// first case with an empty word, and "" would then decode as Key::tab.
constexpr std::array<std::pair<Key, std::string_view>, 5> keyWords{{
    {Key::tab, "tab"}, {Key::up, "up"}, {Key::down, "down"}, {Key::enter, "enter"}, {Key::esc, "esc"}}};

constexpr std::array<std::pair<ShellCompletions::Status, std::string_view>, 4> statusWords{{
    {ShellCompletions::Status::complete, "ok"},
    {ShellCompletions::Status::partial, "more"},
    {ShellCompletions::Status::none, "none"},
    {ShellCompletions::Status::busy, "busy"}}};

constexpr std::array<std::pair<ShellNames::Kind, std::string_view>, 3> kindWords{{
    {ShellNames::Kind::alias, "alias"}, {ShellNames::Kind::function, "function"}, {ShellNames::Kind::builtin, "builtin"}}};

} // namespace

std::string_view wireWord(Key key) { return toWord(keyWords, key); }
std::optional<Key> keyFromWord(std::string_view word) { return fromWord(keyWords, word); }
std::string_view wireWord(ShellCompletions::Status status) { return toWord(statusWords, status); }
std::optional<ShellCompletions::Status> statusFromWord(std::string_view word) { return fromWord(statusWords, word); }
std::string_view wireWord(ShellNames::Kind kind) { return toWord(kindWords, kind); }
std::optional<ShellNames::Kind> kindFromWord(std::string_view word) { return fromWord(kindWords, word); }

} // namespace quillfen::protocol

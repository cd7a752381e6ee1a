/*
 * Ties each command-line colouring role to its name and its highlighter style keys, and converts a
 * role's colour between document text and the highlighter's value. Names and style keys come from
 * one table built on first use: a lookup by role indexes it by enum value, a lookup by name
 * searches it. A colour is either fixed or a palette index; parse reads both forms, text writes
 * them back, and styleValue turns them into what the highlighter takes.
 */
#include "QuillfenColors/SyntaxColors.hpp"

#include <fmt/format.h>

namespace quillfen::colors {

namespace syntaxrole {

namespace {

struct RoleInfo {
    SyntaxRole role;
    std::string_view name;
    std::vector<HighlighterStyle> styles;
};

// Row order must equal enum order, since rawValue and highlighterStyles index by the enum value
// and never look at the role field. A row in the wrong place would give one role the name and
// styles of another.
const std::vector<RoleInfo>& table() {
    static const std::vector<RoleInfo> roles = {
        {SyntaxRole::command,
         "command",
         {{"command", ""},
          {"builtin", ""},
          {"function", ""},
          {"alias", ""},
          {"suffix-alias", ""},
          {"global-alias", ""},
          {"hashed-command", ""},
          {"arg0", ""},
          {"precommand", ",underline"},
          {"autodirectory", ",underline"}}},
        {SyntaxRole::keyword, "keyword", {{"reserved-word", ""}}},
        {SyntaxRole::string,
         "string",
         {{"single-quoted-argument", ""}, {"double-quoted-argument", ""}, {"dollar-quoted-argument", ""}}},
        {SyntaxRole::variable,
         "variable",
         {{"dollar-double-quoted-argument", ""},
          {"back-double-quoted-argument", ""},
          {"back-dollar-quoted-argument", ""}}},
        {SyntaxRole::option, "option", {{"single-hyphen-option", ""}, {"double-hyphen-option", ""}}},
        {SyntaxRole::comment, "comment", {{"comment", ""}}},
        {SyntaxRole::error, "error", {{"unknown-token", ",bold"}}},
        {SyntaxRole::glob, "glob", {{"globbing", ""}, {"history-expansion", ""}}},
        {SyntaxRole::operator_, "operator", {{"commandseparator", ""}, {"redirection", ""}}},
        {SyntaxRole::suggestion, "suggestion", {{"@suggestion", ""}}},
    };
    return roles;
}

} // namespace

const std::array<SyntaxRole, 10>& allCases() {
    // The length is fixed at 10: an extra role does not compile until it is raised, while a
    // forgotten one leaves a last element of value 0, which is command again.
    static const std::array<SyntaxRole, 10> cases = {
        SyntaxRole::command, SyntaxRole::keyword, SyntaxRole::string, SyntaxRole::variable,  SyntaxRole::option,
        SyntaxRole::comment, SyntaxRole::error,   SyntaxRole::glob,   SyntaxRole::operator_, SyntaxRole::suggestion};
    return cases;
}

std::string_view rawValue(SyntaxRole role) { return table()[static_cast<size_t>(role)].name; }

std::optional<SyntaxRole> fromRawValue(std::string_view name) {
    for (const auto& info : table()) {
        if (info.name == name) {
            return info.role;
        }
    }
    return std::nullopt;
}

const std::vector<HighlighterStyle>& highlighterStyles(SyntaxRole role) {
    return table()[static_cast<size_t>(role)].styles;
}

} // namespace syntaxrole

const std::array<std::string_view, 8>& SyntaxColor::names() {
    static const std::array<std::string_view, 8> list = {"black", "red",     "green", "yellow",
                                                         "blue",  "magenta", "cyan",  "white"};
    return list;
}

// Fixed colours are tried first, then names, which must match in lower case. "bright-blue" loses
// its prefix, finds blue at 4 and becomes 4 + 8 = 12. "bright-" alone leaves an empty name and
// gives nullopt.
std::optional<SyntaxColor> SyntaxColor::parse(std::string_view text) {
    if (auto color = RGB::fromHex(text)) {
        return rgb(*color);
    }
    int offset = 0;
    constexpr std::string_view bright = "bright-";
    if (text.substr(0, bright.size()) == bright) {
        text.remove_prefix(bright.size());
        offset = 8;
    }
    for (size_t i = 0; i < names().size(); ++i) {
        if (names()[i] == text) {
            return ansi(static_cast<int>(i) + offset);
        }
    }
    return std::nullopt;
}

// Inverse of parse for indexes 0 to 15: 12 is above 7 and 12 % 8 is 4, so it gives "bright-blue".
std::string SyntaxColor::text() const {
    if (const auto* color = std::get_if<RGB>(&value)) {
        return color->hex();
    }
    const int index = std::get<Ansi>(value).index;
    return std::string(index > 7 ? "bright-" : "") + std::string(names()[static_cast<size_t>(index % 8)]);
}

// The suffix is appended as it is, so it must bring its own comma: index 2 with ",underline" gives
// "fg=2,underline".
std::string SyntaxColor::styleValue(std::string_view suffix) const {
    if (const auto* color = std::get_if<RGB>(&value)) {
        return "fg=" + color->hex() + std::string(suffix);
    }
    return fmt::format("fg={}{}", std::get<Ansi>(value).index, suffix);
}

const SyntaxColors& defaultSyntax() {
    // A function-local static: built once, safely, on first use.
    static const SyntaxColors table = {
        {SyntaxRole::command, SyntaxColor::ansi(2)}, {SyntaxRole::keyword, SyntaxColor::ansi(3)},
        {SyntaxRole::string, SyntaxColor::ansi(3)},  {SyntaxRole::variable, SyntaxColor::ansi(6)},
        {SyntaxRole::comment, SyntaxColor::ansi(8)}, {SyntaxRole::error, SyntaxColor::ansi(1)},
        {SyntaxRole::glob, SyntaxColor::ansi(4)},    {SyntaxRole::suggestion, SyntaxColor::ansi(8)},
    };
    return table;
}

} // namespace quillfen::colors

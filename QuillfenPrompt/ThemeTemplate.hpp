#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuillfenPrompt/ThemeValues.hpp"

namespace quillfen::prompt {

// A theme text is a template: literal text with {name} for a value and {{ }} for braces.
namespace ThemeTemplate {

// Literal text (never empty), or a value shown in its place.
struct Piece {
    enum class Case : std::uint8_t { text, value };
    Case kind = Case::text;
    std::string text;
    ThemeVariable variable = ThemeVariable::dir;

    static Piece literal(std::string text) { return {Case::text, std::move(text), ThemeVariable::dir}; }
    static Piece value(ThemeVariable variable) { return {Case::value, {}, variable}; }
    bool operator==(const Piece& other) const {
        return kind == other.kind && (kind == Case::text ? text == other.text : variable == other.variable);
    }
};

// The strict reading the compilers use; throws ThemeError naming the text's path.
std::vector<Piece> parse(std::string_view text, const std::string& path);
// The lenient reading: a stray brace stays literal, an unknown name is dropped.
std::vector<Piece> pieces(std::string_view text);

} // namespace ThemeTemplate

} // namespace quillfen::prompt

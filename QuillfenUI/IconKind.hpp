#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenUI/SystemColor.hpp"
#include "color-values/ColorValues.hpp"

namespace quillfen::ui {

// The seven looks of a popup row's icon.
enum class IconKind { command, option, value, script, file, folder, other };

const std::vector<IconKind>& allIconKinds();
std::string_view rawValue(IconKind kind);
std::optional<IconKind> iconKindFrom(std::string_view raw);
std::string_view title(IconKind kind);
std::string_view summary(IconKind kind);
// The name of the built-in glyph in our symbol table.
std::string_view symbolName(IconKind kind);
// The names of every symbol the popup's views draw, in the order the icon picker lists
// them; the views paint a few themselves and take the rest from the app's catalogue.
const std::vector<std::string_view>& drawnSymbolNames();
bool isDrawnSymbol(std::string_view name);
SystemColor defaultColor(IconKind kind);
IconKind iconKind(completion::SuggestionKind kind);

// A kind icon override could not be read from JSON.
class IconDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One kind's override: another glyph, another colour, or both.
struct KindIcon {
    struct Symbol {
        std::string name;
        bool operator==(const Symbol&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // "<UUID>.png" in the icons folder.
    struct Image {
        std::string fileName;
        bool operator==(const Image&) const = default;
    };
    using Glyph = std::variant<Symbol, Text, Image>;

    std::optional<Glyph> glyph;
    std::optional<color::RGBA> color;

    // What the user typed, trimmed, cut to its first two characters; nullopt when blank.
    static std::optional<Glyph> typedText(std::string_view typed);

    bool operator==(const KindIcon&) const = default;
};

// JSON: {"glyph": {"symbol": {"_0": "star"}}, "color": {"red": …}}, each key only when
// present. Reading throws IconDecodingError.
nlohmann::json toJson(const KindIcon& icon);
KindIcon kindIconFromJson(const nlohmann::json& value);
nlohmann::json toJson(const KindIcon::Glyph& glyph);
KindIcon::Glyph glyphFromJson(const nlohmann::json& value);

} // namespace quillfen::ui

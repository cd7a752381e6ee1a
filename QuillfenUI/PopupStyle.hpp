#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenUI/Geometry.hpp"
#include "QuillfenUI/IconKind.hpp"
#include "QuillfenUI/SystemColor.hpp"
#include "color-values/ColorValues.hpp"

namespace quillfen::ui {

struct PopupPreset;

// Width of a text in the popup's font, regular or bold, in points.
using TextMeasurer = std::function<double(std::string_view text, bool bold)>;

// How the completion popup looks and behaves. A plain value: a style built in code is
// not clamped; the limits apply when one is read from JSON and to resize drags.
struct PopupStyle {
    enum class Theme { system, light, dark };
    enum class Background { vibrant, solid, gradient };
    enum class DescriptionAlignment { column, trailing };

    struct Range {
        double lower;
        double upper;
        double clamp(double v) const { return v < lower ? lower : (v > upper ? upper : v); }
    };
    static constexpr Range fontSizeRange{10, 24};
    static constexpr Range opacityRange{0.3, 1};
    static constexpr Range cornerRadiusRange{0, 16};
    static constexpr Range widthRange{320, 1000};
    static constexpr int rowsLower = 3;
    static constexpr int rowsUpper = 20;
    static constexpr double descriptionsMinWidth = 380;
    static constexpr double detailsBesideMinWidth = 680;

    Theme theme = Theme::system;
    std::optional<std::string> fontFamily;
    double fontSize = 13;
    bool boldMatches = true;
    std::optional<color::RGBA> textColor;
    std::optional<color::RGBA> matchColor;
    std::optional<color::RGBA> descriptionColor;
    std::optional<color::RGBA> selectionColor;
    Background background = Background::vibrant;
    color::RGBA backgroundColor{0.11, 0.11, 0.13, 1};
    color::RGBA gradientColor{0.42, 0.17, 0.62, 1};
    double backgroundOpacity = 0.95;
    double cornerRadius = 8;
    double width = 440;
    int maxVisibleRows = 8;
    bool showDescriptions = true;
    DescriptionAlignment descriptionAlignment = DescriptionAlignment::column;
    bool showIcons = true;
    bool colorfulIcons = true;
    bool showDetails = true;
    bool showHints = true;
    std::map<IconKind, KindIcon> icons;
    std::vector<std::string> commandsWithoutPopup;
    // What a name in that list may be, and how many: the command line refuses more, and
    // a store that holds more is read only up to the cap.
    static constexpr std::size_t commandNameMaxLength = 64;
    static constexpr std::size_t commandListMaxCount = 100;
    static bool isCommandName(std::string_view name);
    bool completesCommandNames = true;
    completion::UsageLearning learnsFrom = completion::UsageLearning::runs;

    bool operator==(const PopupStyle&) const = default;

    // JSON. Reading fails (nullopt) only for malformed text or a value that is not an
    // object; inside it each key falls back to its default on its own. iconsDiscarded,
    // when given, tells whether a stored icon map was dropped as unreadable.
    static std::optional<PopupStyle> fromJson(const nlohmann::json& value, bool* iconsDiscarded = nullptr);
    static std::optional<PopupStyle> decode(std::string_view text, bool* iconsDiscarded = nullptr);
    nlohmann::json toJson() const;
    std::string encode() const;

    // Presets.
    void apply(const PopupPreset& preset);
    bool matches(const PopupPreset& preset) const;

    // Layout metrics in points.
    double rowHeight() const;
    double iconSize() const;
    double nameInset() const;
    int visibleRows(size_t count) const;
    double listHeight(size_t count) const;
    bool showsDescriptions() const;
    bool isNarrow() const;
    bool detailsBeside() const;
    double listWidth() const;
    double detailsWidth() const;
    double detailsHeight() const;
    double footerHeight() const;
    Size panelSize(size_t count) const;
    double nameColumnWidth(const std::vector<std::string>& names, const TextMeasurer& measure) const;

    // Colours with the desktop's fallbacks.
    ColorChoice resolvedTextColor() const;
    ColorChoice resolvedMatchColor() const;
    ColorChoice resolvedDescriptionColor() const;
    ColorChoice resolvedSelectionColor() const;

    // Icon overrides.
    KindIcon::Glyph glyph(IconKind kind) const;
    ColorChoice iconColor(IconKind kind) const;
    // Edits the kind's override (an empty one when there is none); an override left
    // with neither glyph nor colour is removed.
    void editIcon(IconKind kind, const std::function<void(KindIcon&)>& edit);
    std::set<std::string> imageNames() const;
};

std::string_view rawValue(PopupStyle::Theme value);
std::string_view rawValue(PopupStyle::Background value);
std::string_view rawValue(PopupStyle::DescriptionAlignment value);
const std::vector<PopupStyle::Theme>& allThemes();
const std::vector<PopupStyle::Background>& allBackgrounds();
const std::vector<PopupStyle::DescriptionAlignment>& allDescriptionAlignments();

// One of the colour presets the settings window offers.
struct PopupPreset {
    std::string name;
    PopupStyle::Theme theme = PopupStyle::Theme::system;
    std::optional<color::RGBA> background;
    std::optional<color::RGBA> backgroundEnd;
    std::optional<color::RGBA> text;
    std::optional<color::RGBA> match;
    std::optional<color::RGBA> description;
    std::optional<color::RGBA> selection;

    // The preview colours of the picker: no background, a solid one, or a gradient
    // from background to backgroundEnd.
    struct Swatch {
        std::optional<color::RGBA> background;
        std::optional<color::RGBA> backgroundEnd;
        ColorChoice text;
        ColorChoice match;
        ColorChoice description;
        bool operator==(const Swatch&) const = default;
    };
    Swatch swatch() const;

    // The twelve presets, in the picker's order.
    static const std::vector<PopupPreset>& all();
};

} // namespace quillfen::ui

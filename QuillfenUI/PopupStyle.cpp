/*
 * Converts the popup style to JSON and back, and derives from its fields the sizes, colours and
 * glyphs to draw. Reading is lenient: decode parses the text and fromJson reads each field on its
 * own, so a bad field falls back without costing the others. toJson writes the same keys and
 * leaves out optional fields that are unset. The metrics build on rowHeight, visibleRows and the
 * two details line helpers, and panelSize adds them up. A preset overwrites the theme and colours,
 * and is recognised by applying it to a copy and comparing.
 */
#include "QuillfenUI/PopupStyle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "QuillfenUI/RGBAJson.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/Json.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::ui {
namespace {

using nlohmann::json;
using color::RGBA;

// One row of a table that pairs an enum value with its stored text. Reading and writing scan the
// same table, so they cannot disagree.
template <class E>
struct Names {
    E value;
    std::string_view raw;
};

// These texts are in stored styles: after a rename, an old value reads as unknown and falls back
// to the default. The row order is also the order of allThemes().
constexpr Names<PopupStyle::Theme> themeNames[] = {
    {PopupStyle::Theme::system, "system"}, {PopupStyle::Theme::light, "light"}, {PopupStyle::Theme::dark, "dark"}};
constexpr Names<PopupStyle::Background> backgroundNames[] = {{PopupStyle::Background::vibrant, "vibrant"},
                                                             {PopupStyle::Background::solid, "solid"},
                                                             {PopupStyle::Background::gradient, "gradient"}};
constexpr Names<PopupStyle::DescriptionAlignment> alignmentNames[] = {
    {PopupStyle::DescriptionAlignment::column, "column"}, {PopupStyle::DescriptionAlignment::trailing, "trailing"}};

template <class E, size_t N>
std::string_view nameOf(const Names<E> (&names)[N], E value) {
    for (const auto& n : names) {
        if (n.value == value) {
            return n.raw;
        }
    }
    // A value without a row gives an empty name, which valueOf would not find again.
    return {};
}

template <class E, size_t N>
std::optional<E> valueOf(const Names<E> (&names)[N], std::string_view raw) {
    for (const auto& n : names) {
        if (n.raw == raw) {
            return n.value;
        }
    }
    return std::nullopt;
}

template <class E, size_t N>
std::vector<E> casesOf(const Names<E> (&names)[N]) {
    std::vector<E> out;
    for (const auto& n : names) {
        out.push_back(n.value);
    }
    return out;
}

// Rounds halves away from zero, as the popup's metrics do.
double round(double v) { return std::round(v); }

// A field read on its own: nullptr when the key is missing or null.
const json* field(const json& object, std::string_view key) {
    auto it = object.find(key);
    // The pointer leads into the object, so it is good only while the object lives unchanged.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<double> readNumber(const json& object, std::string_view key) {
    const json* v = field(object, key);
    // Integers and fractions both count, so 13 and 13.5 are read, but the string "13" is not.
    return v && v->is_number() ? std::optional<double>(v->get<double>()) : std::nullopt;
}

// An integer as a whole number that fits; 8.0 counts, 8.5 and 1e30 do not.
std::optional<std::int64_t> readInteger(const json& object, std::string_view key) {
    const json* v = field(object, key);
    if (!v) {
        return std::nullopt;
    }
    // is_number_integer() is also true for unsigned values, which the parser uses for whole
    // numbers without a minus sign. They are left to the next branch, as they may exceed the
    // signed range.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        return v->get<std::int64_t>();
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        // The bounds lie just inside the 64-bit range of about 9.22e18, so the cast is defined.
        // Infinity fails them, and NaN already fails the comparison with itself.
        if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<bool> readBool(const json& object, std::string_view key) {
    const json* v = field(object, key);
    // Only true and false count; 1 or "true" reads as missing.
    return v && v->is_boolean() ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<std::string> readString(const json& object, std::string_view key) {
    const json* v = field(object, key);
    return v && v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

std::optional<RGBA> readColor(const json& object, std::string_view key) {
    const json* v = field(object, key);
    return v ? rgbaFromJson(*v) : std::nullopt;
}

template <class E, size_t N>
std::optional<E> readEnum(const json& object, std::string_view key, const Names<E> (&names)[N]) {
    auto text = readString(object, key);
    // An unknown name gives the same result as a missing key, so the caller's default applies.
    return text ? valueOf(names, *text) : std::nullopt;
}

// One bad kind or override empties the whole map; nullopt then, unlike a missing map.
std::optional<std::map<IconKind, KindIcon>> readIcons(const json& object) {
    const json* v = field(object, "icons");
    if (!v) {
        // A missing or null map is a valid empty one and must not be reported as discarded.
        return std::map<IconKind, KindIcon>{};
    }
    if (!v->is_object()) {
        return std::nullopt;
    }
    std::map<IconKind, KindIcon> icons;
    try {
        for (const auto& [key, value] : v->items()) {
            auto kind = iconKindFrom(key);
            if (!kind) {
                return std::nullopt;
            }
            icons[*kind] = kindIconFromJson(value);
        }
    } catch (const IconDecodingError&) {
        return std::nullopt;
    }
    return icons;
}

// The list as the command line would have taken it: names it accepts, each once, at
// most the cap. A store filled by other means must not cost the app memory or time.
std::vector<std::string> readCommands(const json& object, std::string_view key) {
    const json* v = field(object, key);
    if (!v || !v->is_array()) {
        return {};
    }
    std::vector<std::string> out;
    for (const auto& element : *v) {
        // Counts accepted names only and comes before the type check, so nothing past the cap is
        // looked at.
        if (out.size() == PopupStyle::commandListMaxCount) {
            break;
        }
        // One element that is no string empties the list, while a refused or repeated name is
        // merely skipped.
        if (!element.is_string()) {
            return {};
        }
        const auto& name = element.get_ref<const std::string&>();
        if (PopupStyle::isCommandName(name) && std::find(out.begin(), out.end(), name) == out.end()) {
            out.push_back(name);
        }
    }
    return out;
}

} // namespace

std::string_view rawValue(PopupStyle::Theme value) { return nameOf(themeNames, value); }
std::string_view rawValue(PopupStyle::Background value) { return nameOf(backgroundNames, value); }
std::string_view rawValue(PopupStyle::DescriptionAlignment value) { return nameOf(alignmentNames, value); }
const std::vector<PopupStyle::Theme>& allThemes() {
    // Built on the first call; later calls return the same list, so the reference stays good.
    static const auto all = casesOf(themeNames);
    return all;
}
const std::vector<PopupStyle::Background>& allBackgrounds() {
    static const auto all = casesOf(backgroundNames);
    return all;
}
const std::vector<PopupStyle::DescriptionAlignment>& allDescriptionAlignments() {
    static const auto all = casesOf(alignmentNames);
    return all;
}

// Only a value that is no object fails as a whole. iconsDiscarded is not written then, so a caller
// that needs it must treat nullopt as its own case.
std::optional<PopupStyle> PopupStyle::fromJson(const json& value, bool* iconsDiscarded) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const PopupStyle d;
    PopupStyle s;
    s.theme = readEnum(value, "theme", themeNames).value_or(d.theme);
    s.fontFamily = readString(value, "fontFamily");
    // A number out of range moves to the nearest bound; only a missing or non-numeric one takes
    // the default.
    s.fontSize = fontSizeRange.clamp(readNumber(value, "fontSize").value_or(d.fontSize));
    s.boldMatches = readBool(value, "boldMatches").value_or(d.boldMatches);
    // These four colours take no default: unset is a meaning of its own, which the
    // resolved...Color methods turn into a system colour.
    s.textColor = readColor(value, "textColor");
    s.matchColor = readColor(value, "matchColor");
    s.descriptionColor = readColor(value, "descriptionColor");
    s.selectionColor = readColor(value, "selectionColor");
    s.background = readEnum(value, "background", backgroundNames).value_or(d.background);
    s.backgroundColor = readColor(value, "backgroundColor").value_or(d.backgroundColor);
    s.gradientColor = readColor(value, "gradientColor").value_or(d.gradientColor);
    s.backgroundOpacity = opacityRange.clamp(readNumber(value, "backgroundOpacity").value_or(d.backgroundOpacity));
    s.cornerRadius = cornerRadiusRange.clamp(readNumber(value, "cornerRadius").value_or(d.cornerRadius));
    s.width = widthRange.clamp(readNumber(value, "width").value_or(d.width));
    // Clamped in 64 bits before the cast. A stored 5000000000 becomes rowsUpper; cast first, it
    // would wrap to 705032704 and lose its real size.
    s.maxVisibleRows = static_cast<int>(
        std::clamp<std::int64_t>(readInteger(value, "maxVisibleRows").value_or(d.maxVisibleRows), rowsLower, rowsUpper));
    s.showDescriptions = readBool(value, "showDescriptions").value_or(d.showDescriptions);
    s.descriptionAlignment = readEnum(value, "descriptionAlignment", alignmentNames).value_or(d.descriptionAlignment);
    s.showIcons = readBool(value, "showIcons").value_or(d.showIcons);
    s.colorfulIcons = readBool(value, "colorfulIcons").value_or(d.colorfulIcons);
    s.showDetails = readBool(value, "showDetails").value_or(d.showDetails);
    s.showHints = readBool(value, "showHints").value_or(d.showHints);
    auto icons = readIcons(value);
    if (iconsDiscarded) {
        *iconsDiscarded = !icons;
    }
    // An unreadable map leaves the style usable with no overrides; only the flag tells it from a
    // map that was empty.
    s.icons = std::move(icons).value_or(std::map<IconKind, KindIcon>{});
    s.commandsWithoutPopup = readCommands(value, "commandsWithoutPopup");
    s.completesCommandNames = readBool(value, "completesCommandNames").value_or(d.completesCommandNames);
    auto learns = readString(value, "learnsFrom");
    s.learnsFrom = (learns ? completion::usageLearningFrom(*learns) : std::nullopt).value_or(d.learnsFrom);
    return s;
}

std::optional<PopupStyle> PopupStyle::decode(std::string_view text, bool* iconsDiscarded) {
    try {
        return fromJson(platform::parseJson(text), iconsDiscarded);
    } catch (const platform::JsonSyntaxError&) {
        // Broken syntax gives the same answer as JSON that is no object, with iconsDiscarded left
        // as the caller set it.
        return std::nullopt;
    }
}

bool PopupStyle::isCommandName(std::string_view name) {
    // The UTF-8 check comes first, so the later ones see only well-formed text. Length counts
    // graphemes, not bytes: an e with a combining accent is one.
    return !name.empty() && platform::isValidUtf8(name) && !platform::containsControl(name) &&
           platform::graphemeCount(name) <= commandNameMaxLength;
}

json PopupStyle::toJson() const {
    json out = json::object();
    out["theme"] = rawValue(theme);
    // Unset is written as no key at all, which fromJson reads back as unset. The optional colours
    // below do the same.
    if (fontFamily) {
        out["fontFamily"] = *fontFamily;
    }
    out["fontSize"] = fontSize;
    out["boldMatches"] = boldMatches;
    auto optionalColor = [&](const char* key, const std::optional<RGBA>& color) {
        if (color) {
            out[key] = ui::toJson(*color);
        }
    };
    optionalColor("textColor", textColor);
    optionalColor("matchColor", matchColor);
    optionalColor("descriptionColor", descriptionColor);
    optionalColor("selectionColor", selectionColor);
    out["background"] = rawValue(background);
    out["backgroundColor"] = ui::toJson(backgroundColor);
    out["gradientColor"] = ui::toJson(gradientColor);
    out["backgroundOpacity"] = backgroundOpacity;
    out["cornerRadius"] = cornerRadius;
    out["width"] = width;
    out["maxVisibleRows"] = maxVisibleRows;
    out["showDescriptions"] = showDescriptions;
    out["descriptionAlignment"] = rawValue(descriptionAlignment);
    out["showIcons"] = showIcons;
    out["colorfulIcons"] = colorfulIcons;
    out["showDetails"] = showDetails;
    out["showHints"] = showHints;
    json iconMap = json::object();
    for (const auto& [kind, icon] : icons) {
        // Keyed by the kind's raw name, which readIcons must find again through iconKindFrom; one
        // unknown key there empties the whole map.
        iconMap[std::string(ui::rawValue(kind))] = ui::toJson(icon);
    }
    out["icons"] = std::move(iconMap);
    out["commandsWithoutPopup"] = commandsWithoutPopup;
    out["completesCommandNames"] = completesCommandNames;
    out["learnsFrom"] = completion::toString(learnsFrom);
    return out;
}

std::string PopupStyle::encode() const { return platform::compactJson(toJson()); }

// Fields the preset does not use keep their values: without a background, both background colours
// and the opacity stay; with a solid one, gradientColor stays. The text, match, description and
// selection colours are copied even when unset, so they clear the user's own. Font, size, icons
// and layout are not touched.
void PopupStyle::apply(const PopupPreset& preset) {
    theme = preset.theme;
    if (!preset.background) {
        background = Background::vibrant;
    } else {
        backgroundColor = *preset.background;
        if (preset.backgroundEnd) {
            gradientColor = *preset.backgroundEnd;
            background = Background::gradient;
        } else {
            background = Background::solid;
        }
        backgroundOpacity = 0.97;
    }
    textColor = preset.text;
    matchColor = preset.match;
    descriptionColor = preset.description;
    selectionColor = preset.selection;
}

bool PopupStyle::matches(const PopupPreset& preset) const {
    PopupStyle copy = *this;
    copy.apply(preset);
    return copy == *this;
}

// Rounded to whole units so that rows add up evenly: size 13 gives round(24.05) = 24.
double PopupStyle::rowHeight() const { return round(fontSize * 1.85); }
double PopupStyle::iconSize() const { return showIcons ? round(fontSize * 1.4) : 0; }
// At size 13 with icons this is 18 + 6 + 12 = 36. nameColumnWidth reserves the same icon size plus
// 6, so the two must change together.
double PopupStyle::nameInset() const { return showIcons ? round(fontSize * 1.4) + 6 + 12 : 12; }
int PopupStyle::visibleRows(size_t count) const {
    // Compared as size_t, so a huge count is not narrowed first, and the max keeps a negative
    // limit from turning into a huge one. With a limit of 8, 3 entries give 3 and 20 give 8.
    return count < static_cast<size_t>(std::max(maxVisibleRows, 0)) ? static_cast<int>(count) : maxVisibleRows;
}
// Three rows at size 13 take 24 * 3 + 8 = 80; an empty list still takes 8.
double PopupStyle::listHeight(size_t count) const { return rowHeight() * visibleRows(count) + 8; }
// A narrow popup hides descriptions without changing the setting, so they return when it is
// widened.
bool PopupStyle::showsDescriptions() const { return showDescriptions && width >= descriptionsMinWidth; }
bool PopupStyle::isNarrow() const { return width < descriptionsMinWidth; }
bool PopupStyle::detailsBeside() const { return showDetails && width >= detailsBesideMinWidth; }
// The rounded details share is subtracted, not the list's share rounded as well, so both parts add
// up to the width: 640 splits into 384 and 256. When the details are not beside the list, each
// takes the full width.
double PopupStyle::listWidth() const { return detailsBeside() ? width - round(width * 0.4) : width; }
double PopupStyle::detailsWidth() const { return detailsBeside() ? round(width * 0.4) : width; }

namespace {
// The details pane's kind line and one description line.
double detailsHeaderLine(double fontSize) { return round(round(fontSize * 0.78) * 1.4); }
// At size 13 this is round(12 * 1.35) = 16, and the header line is round(10 * 1.4) = 14.
double detailsTextLine(double fontSize) { return round((fontSize - 1) * 1.35); }
} // namespace

double PopupStyle::detailsHeight() const {
    // Beside the list the pane adds no height of its own; panelSize handles that case.
    if (!showDetails || width >= detailsBesideMinWidth) {
        return 0;
    }
    // At size 13: 14 + 2 * 16 + 16 = 62. panelSize adds the same sum, so change both together.
    return detailsHeaderLine(fontSize) + 2 * detailsTextLine(fontSize) + 16;
}

// Rounded in two steps, the text size first: size 13 gives 11, then round(18.7) + 4 = 23.
double PopupStyle::footerHeight() const { return showHints ? round(round(fontSize * 0.85) * 1.7) + 4 : 0; }

Size PopupStyle::panelSize(size_t count) const {
    double height = listHeight(count);
    if (showDetails) {
        double e = detailsHeaderLine(fontSize);
        double f = detailsTextLine(fontSize);
        if (width >= detailsBesideMinWidth) {
            // The taller of list and pane decides. At size 13 the pane needs 14 + 3 * 16 + 16 =
            // 78, more than one row's 32 but less than eight rows' 200.
            height = std::max(height, e + 3 * f + 16);
        } else {
            height += e + 2 * f + 16;
        }
    }
    // The footer goes below either layout. Eight rows at size 13 with the details underneath and
    // hints give 200 + 62 + 23 = 285.
    return {width, height + footerHeight()};
}

double PopupStyle::nameColumnWidth(const std::vector<std::string>& names, const TextMeasurer& measure) const {
    double widest = 0;
    for (const auto& name : names) {
        widest = std::max(widest, measure(name, boldMatches));
    }
    double icon = showIcons ? round(fontSize * 1.4) + 6 : 0;
    // Names get at most 55% of what is left beside the icon. A list 400 wide at size 13 with icons
    // gives round(352 * 0.55) = 194, so a widest name of 120.3 yields 123 and one of 250 is held
    // to 194.
    double cap = round((listWidth() - 8 - 16 - icon) * 0.55);
    return std::min(std::ceil(widest + 2), cap);
}

ColorChoice PopupStyle::resolvedTextColor() const {
    // The fallback is named as a system colour, not stored as a fixed RGBA, so the style itself
    // stays unset.
    return textColor ? ColorChoice::of(*textColor) : ColorChoice::of(SystemColor::primaryLabel);
}
ColorChoice PopupStyle::resolvedMatchColor() const {
    return matchColor ? ColorChoice::of(*matchColor) : ColorChoice::of(SystemColor::accent);
}
ColorChoice PopupStyle::resolvedDescriptionColor() const {
    return descriptionColor ? ColorChoice::of(*descriptionColor) : ColorChoice::of(SystemColor::secondaryLabel);
}
ColorChoice PopupStyle::resolvedSelectionColor() const {
    return selectionColor ? ColorChoice::of(*selectionColor) : ColorChoice::of(SystemColor::accent, 0.35);
}

KindIcon::Glyph PopupStyle::glyph(IconKind kind) const {
    // An override may hold only a colour; the kind then keeps its built-in symbol.
    if (auto it = icons.find(kind); it != icons.end() && it->second.glyph) {
        return *it->second.glyph;
    }
    return KindIcon::Symbol{std::string(symbolName(kind))};
}

// The first that applies wins: the kind's own colour, its default colour if colorfulIcons is on,
// then the description colour. The last two steps agree with resolvedDescriptionColor.
ColorChoice PopupStyle::iconColor(IconKind kind) const {
    if (auto it = icons.find(kind); it != icons.end() && it->second.color) {
        return ColorChoice::of(*it->second.color);
    }
    if (colorfulIcons) {
        return ColorChoice::of(defaultColor(kind));
    }
    if (descriptionColor) {
        return ColorChoice::of(*descriptionColor);
    }
    return ColorChoice::of(SystemColor::secondaryLabel);
}

void PopupStyle::editIcon(IconKind kind, const std::function<void(KindIcon&)>& edit) {
    auto it = icons.find(kind);
    // The edit works on a copy, so one that throws leaves the map as it was.
    KindIcon icon = it == icons.end() ? KindIcon{} : it->second;
    edit(icon);
    // An override with neither part is removed, so clearing both makes the style equal again to
    // one that never had it.
    if (!icon.glyph && !icon.color) {
        icons.erase(kind);
    } else {
        icons[kind] = std::move(icon);
    }
}

std::set<std::string> PopupStyle::imageNames() const {
    std::set<std::string> names;
    // Overrides count even while showIcons is off, so their images still belong to the style.
    // Kinds that share a file give one name.
    for (const auto& [kind, icon] : icons) {
        if (icon.glyph) {
            if (const auto* image = std::get_if<KindIcon::Image>(&*icon.glyph)) {
                names.insert(image->fileName);
            }
        }
    }
    return names;
}

PopupPreset::Swatch PopupPreset::swatch() const {
    // The fallbacks repeat those of the resolved...Color methods and must stay the same for the
    // swatch to show what apply gives. An end colour without a background is dropped, as apply
    // ignores it too.
    return Swatch{
        .background = background,
        .backgroundEnd = background ? backgroundEnd : std::nullopt,
        .text = text ? ColorChoice::of(*text) : ColorChoice::of(SystemColor::primaryLabel),
        .match = match ? ColorChoice::of(*match) : ColorChoice::of(SystemColor::accent),
        .description = description ? ColorChoice::of(*description) : ColorChoice::of(SystemColor::secondaryLabel),
    };
}

const std::vector<PopupPreset>& PopupPreset::all() {
    static const std::vector<PopupPreset> presets = [] {
        auto c = [](std::uint32_t rgb, double alpha = 1) { return std::optional<RGBA>(RGBA::fromRGBValue(rgb, alpha)); };
        const std::optional<RGBA> none;
        using T = PopupStyle::Theme;
        // The values are positional and must follow the field order of PopupPreset. "System" sets
        // no colours, so applying it returns to the vibrant background and system colours;
        // "Aurora" and "Lagoon" have an end colour and so become gradients.
        return std::vector<PopupPreset>{
            {"System", T::system, none, none, none, none, none, none},
            {"Rose", T::light, c(0xFBFAFD), none, c(0x1D1D1F), c(0xC93452), c(0x5D5D65), c(0xC93452, 0.12)},
            {"Rose Dark", T::dark, c(0x16141D), none, c(0xF3F1F7), c(0xFF718B), c(0xB5B0C0), c(0xFF718B, 0.18)},
            {"Aurora", T::dark, c(0x2A1B8A), c(0x7B2C9E), c(0xFFFFFF), c(0xFF7AD9), c(0xFFFFFF, 0.62), c(0xFFFFFF, 0.16)},
            {"Lagoon", T::dark, c(0x0E5A6B), c(0x1E3A8A), c(0xFFFFFF), c(0x5EEAD4), c(0xFFFFFF, 0.62), c(0xFFFFFF, 0.16)},
            {"Graphite", T::dark, c(0x1C1C1E), none, c(0xF2F2F7), c(0x0A84FF), c(0x8E8E93), c(0x0A84FF, 0.32)},
            {"Nord", T::dark, c(0x2E3440), none, c(0xECEFF4), c(0x88C0D0), c(0x7B88A1), c(0x434C5E)},
            {"Dracula", T::dark, c(0x282A36), none, c(0xF8F8F2), c(0xFF79C6), c(0x6272A4), c(0x44475A)},
            {"Catppuccin", T::dark, c(0x1E1E2E), none, c(0xCDD6F4), c(0xCBA6F7), c(0x7F849C), c(0x313244)},
            {"Tokyo Night", T::dark, c(0x1A1B26), none, c(0xC0CAF5), c(0x7AA2F7), c(0x565F89), c(0x283457)},
            {"Solarized Light", T::light, c(0xFDF6E3), none, c(0x586E75), c(0x268BD2), c(0x93A1A1), c(0xEEE8D5)},
            {"GitHub Light", T::light, c(0xFFFFFF), none, c(0x1F2328), c(0x0969DA), c(0x656D76), c(0xDDF4FF)},
        };
    }();
    return presets;
}

} // namespace quillfen::ui

/*
 * Holds the popup pane's logic apart from its views: editing the command list, limiting the typed
 * row count, previewing presets and describing the part chips. The command functions return new
 * lists and leave the current one untouched. PresetPreview remembers just a preset name, and shown
 * applies that preset to a copy, so hovering never alters the real style.
 */
#include "QuillfenApp/PopupPaneModel/PopupPane.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "QuillfenSettings/SettingsErrors.hpp"
#include "QuillfenUI/PopupSettingEntries.hpp"

namespace quillfen::popuppane {

namespace commands {

// Joins the current names and the typed text with commas and parses the whole again, so the result
// is the parser's list and not simply the old one plus an entry. Nullopt means the parser refused
// it, and the caller still has its old list.
std::optional<std::vector<std::string>> add(const std::vector<std::string>& current, std::string_view typed) {
    std::string text;
    for (const auto& name : current) {
        if (!text.empty()) {
            text += ',';
        }
        text += name;
    }
    text += ',';
    text += typed;
    try {
        return ui::PopupSettingEntries::parseCommandList(text);
    } catch (const settings::ValueError&) {
        return std::nullopt;
    }
}

// Drops every entry equal to the name; an absent name gives back an equal list.
std::vector<std::string> remove(const std::vector<std::string>& current, std::string_view name) {
    std::vector<std::string> kept;
    std::copy_if(current.begin(), current.end(), std::back_inserter(kept), [&](const auto& entry) { return entry != name; });
    return kept;
}

// False for empty text or text of spaces and tabs alone. True does not promise that add will
// accept it.
bool canAdd(std::string_view typed) {
    return typed.find_first_not_of(" \t") != std::string_view::npos;
}

} // namespace commands

int rowsFromTyped(double typed) {
    if (!std::isfinite(typed)) {
        return ui::PopupStyle::rowsLower;
    }
    const double rounded = std::round(typed);
    // Clamping happens while the value is still a double, because casting one outside the range of
    // int is undefined. NaN and both infinities have already returned the lower bound.
    return static_cast<int>(std::clamp(rounded, double(ui::PopupStyle::rowsLower), double(ui::PopupStyle::rowsUpper)));
}

void PresetPreview::set(std::optional<std::string> preset) {
    if (preset == preset_) {
        return;
    }
    preset_ = std::move(preset);
    changed.notify();
}

void PresetPreview::enter(std::string_view name) { set(std::string(name)); }

void PresetPreview::leave(std::string_view name) {
    // When the pointer moves between presets, the new enter may come before the old leave.
    // Entering B and then leaving A therefore keeps B.
    if (preset_ && *preset_ == name) {
        set(std::nullopt);
    }
}

void PresetPreview::clear() { set(std::nullopt); }

ui::PopupStyle PresetPreview::shown(const ui::PopupStyle& style) const {
    ui::PopupStyle copy = style;
    if (preset_) {
        // A name that matches no preset leaves the copy as the plain style.
        if (const auto* preset = presetNamed(*preset_)) {
            copy.apply(*preset);
        }
    }
    return copy;
}

const ui::PopupPreset* presetNamed(std::string_view name) {
    const auto& all = ui::PopupPreset::all();
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& preset) { return preset.name == name; });
    return it == all.end() ? nullptr : &*it;
}

std::vector<PartChip> partChips(const ui::PopupStyle& style) {
    using ui::ColorChoice;
    using ui::SystemColor;
    // Stays empty for the vibrant background, so that chip carries no colour.
    std::optional<ColorChoice> background;
    if (style.background != ui::PopupStyle::Background::vibrant) {
        background = ColorChoice::of(style.backgroundColor);
    }
    // The opacity applies to the named fallback alone: an unset selection colour becomes the
    // accent at 0.35, while a chosen one keeps its own alpha.
    auto orNamed = [](const std::optional<color::RGBA>& color, SystemColor named, double opacity = 1) {
        return color ? ColorChoice::of(*color) : ColorChoice::of(named, opacity);
    };
    return {
        {"The popup", {Menu::Case::popup}, background, true},
        {"Names", {Menu::Case::names}, orNamed(style.textColor, SystemColor::primaryLabel), true},
        {"Descriptions", {Menu::Case::descriptions}, orNamed(style.descriptionColor, SystemColor::secondaryLabel),
         style.showDescriptions},
        {"Selected row", {Menu::Case::selection}, orNamed(style.selectionColor, SystemColor::accent, 0.35), true},
        {"Details", {Menu::Case::details}, std::nullopt, style.showDetails},
        {"Key hints", {Menu::Case::footer}, std::nullopt, style.showHints},
    };
}

} // namespace quillfen::popuppane

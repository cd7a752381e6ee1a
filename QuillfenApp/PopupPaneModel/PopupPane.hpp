#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/PopupPaneModel/PopupMenus.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "QuillfenUI/SystemColor.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::popuppane {

// The commands card: the list of commands the popup never opens for.
namespace commands {

inline constexpr std::string_view problem =
    "A command's name has no control characters and at most 64 characters; at most 100 commands.";

// The list with what was typed added, through the same parser as the command line;
// nullopt when the parser refuses the whole text.
std::optional<std::vector<std::string>> add(const std::vector<std::string>& current, std::string_view typed);
// Every entry equal to name removed, the others in order.
std::vector<std::string> remove(const std::vector<std::string>& current, std::string_view name);
// Add is offered once the text holds more than spaces and tabs.
bool canAdd(std::string_view typed);

} // namespace commands

// A typed row count: nearest whole number, halves away from zero, inside 3 to 20.
int rowsFromTyped(double typed);

// The preset the preview shows while the pointer rests on a tile of the gallery.
class PresetPreview {
public:
    const std::optional<std::string>& preset() const { return preset_; }
    void enter(std::string_view name);
    // Only the tile that set the preview clears it, so moving from one tile to the next
    // keeps the newer one in whatever order the two events come.
    void leave(std::string_view name);
    void clear();
    // The style with the previewed preset applied, or the style itself.
    ui::PopupStyle shown(const ui::PopupStyle& style) const;

    platform::ChangeSignal<> changed;

private:
    void set(std::optional<std::string> preset);
    std::optional<std::string> preset_;
};

const ui::PopupPreset* presetNamed(std::string_view name);

// One chip of the pane's Parts card.
struct PartChip {
    std::string title;
    Menu menu;
    std::optional<ui::ColorChoice> color;
    bool isOn = true;
    bool operator==(const PartChip&) const = default;
};
std::vector<PartChip> partChips(const ui::PopupStyle& style);

// The icon grid's columns for the pane's width.
inline int iconColumns(double width) { return width >= 800 ? 2 : 1; }

} // namespace quillfen::popuppane

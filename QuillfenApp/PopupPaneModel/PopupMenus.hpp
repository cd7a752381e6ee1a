#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenUI/IconKind.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::ui {
class PopupSettings;
}

namespace quillfen::popuppane {

// One part of the popup as the popup view marks it.
struct PopupPart {
    enum class Kind { icon, name, description, background, selection, details, footer };
    Kind kind = Kind::background;
    // For icon only.
    ui::IconKind iconKind = ui::IconKind::command;
    // For icon, name and description: the row's suggestion id.
    long long row = 0;

    bool operator==(const PopupPart& other) const;
};

std::optional<PopupPart::Kind> partKindFrom(std::string_view raw);

// One part menu: a whole-popup aspect, or the icon of one kind.
struct Menu {
    enum class Case { popup, icon, names, descriptions, selection, details, footer };
    Case which = Case::popup;
    // For icon only.
    ui::IconKind kind = ui::IconKind::command;

    static Menu icon(ui::IconKind kind) { return {Case::icon, kind}; }
    bool operator==(const Menu& other) const { return which == other.which && (which != Case::icon || kind == other.kind); }
};

// "popup", "names", … and "icon.<kind>".
std::string rawValue(const Menu& menu);
std::optional<Menu> menuFrom(std::string_view raw);
Menu menuOf(const PopupPart& part);

// Where a menu is open: on a part of the preview, or from a chip (no part).
struct Target {
    Menu menu;
    std::optional<PopupPart> part;
    bool operator==(const Target&) const = default;
};

// Which part menu is open and which parts the pointer is over, shared by the preview
// and the pane's chips so they light up and open together. Main thread only.
class PopupMenus {
public:
    explicit PopupMenus(ui::PopupSettings& popup) : popup_(popup) {}

    ui::PopupSettings& popup() const { return popup_; }

    const std::optional<Target>& open() const { return open_; }
    // Announced only when it differs.
    void setOpen(std::optional<Target> target);
    const std::vector<Menu>& hovering() const { return hovering_; }
    void setHoveringList(std::vector<Menu> menus);

    void toggle(const Target& target);
    // A stale close, from a menu that is no longer the open one, changes nothing.
    void close(const Target& target);
    bool isHighlighted(const Menu& menu) const;
    // Whether the menu is open, on any part or from a chip.
    bool isOpen(const Menu& menu) const { return open_ && open_->menu == menu; }
    // Entered: pushed, even when already there. Left: its last entry removed.
    void setHovering(const Menu& menu, bool entered);

    platform::ChangeSignal<> openChanged;
    platform::ChangeSignal<> hoveringChanged;

private:
    ui::PopupSettings& popup_;
    std::optional<Target> open_;
    std::vector<Menu> hovering_;
};

} // namespace quillfen::popuppane

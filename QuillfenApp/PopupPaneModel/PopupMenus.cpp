/*
 * Maps popup parts and menus to each other and to their text names, and tracks which menu is open
 * and which are hovered. A marked part becomes a menu through menuOf, and the two together form
 * the target that toggle and close compare with the open one. Each state change is stored before
 * its signal fires, so a listener reads the new value.
 */
#include "QuillfenApp/PopupPaneModel/PopupMenus.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillfen::popuppane {

namespace {

struct MenuName {
    Menu::Case which;
    std::string_view raw;
};
// Read in both directions, by rawValue and menuFrom. The icon case is left out because its text
// also carries a kind, built from the prefix below.
constexpr std::array menuNames{
    MenuName{Menu::Case::popup, "popup"},         MenuName{Menu::Case::names, "names"},
    MenuName{Menu::Case::descriptions, "descriptions"}, MenuName{Menu::Case::selection, "selection"},
    MenuName{Menu::Case::details, "details"},     MenuName{Menu::Case::footer, "footer"},
};
constexpr std::string_view iconPrefix = "icon.";

struct PartName {
    PopupPart::Kind kind;
    std::string_view raw;
};
constexpr std::array partNames{
    PartName{PopupPart::Kind::icon, "icon"},           PartName{PopupPart::Kind::name, "name"},
    PartName{PopupPart::Kind::description, "description"}, PartName{PopupPart::Kind::background, "background"},
    PartName{PopupPart::Kind::selection, "selection"}, PartName{PopupPart::Kind::details, "details"},
    PartName{PopupPart::Kind::footer, "footer"},
};

} // namespace

// Compares just the fields that count for the kind: two name parts on row 7 are equal whatever
// their icon kinds, and two backgrounds are equal whatever their rows.
bool PopupPart::operator==(const PopupPart& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::icon: return iconKind == other.iconKind && row == other.row;
    case Kind::name:
    case Kind::description: return row == other.row;
    default: return true;
    }
}

std::optional<PopupPart::Kind> partKindFrom(std::string_view raw) {
    for (const auto& name : partNames) {
        if (name.raw == raw) {
            return name.kind;
        }
    }
    return std::nullopt;
}

std::string rawValue(const Menu& menu) {
    if (menu.which == Menu::Case::icon) {
        return std::string(iconPrefix) + std::string(ui::rawValue(menu.kind));
    }
    for (const auto& name : menuNames) {
        if (name.which == menu.which) {
            return std::string(name.raw);
        }
    }
    return {};
}

std::optional<Menu> menuFrom(std::string_view raw) {
    // The prefix decides first: text starting with it but naming an unknown kind is rejected
    // without a look at the table.
    if (raw.starts_with(iconPrefix)) {
        if (auto kind = ui::iconKindFrom(raw.substr(iconPrefix.size()))) {
            return Menu::icon(*kind);
        }
        return std::nullopt;
    }
    for (const auto& name : menuNames) {
        if (name.raw == raw) {
            return Menu{name.which};
        }
    }
    return std::nullopt;
}

// The row is dropped here, so the names of all rows share one menu, while icons share one per
// kind.
Menu menuOf(const PopupPart& part) {
    switch (part.kind) {
    case PopupPart::Kind::icon: return Menu::icon(part.iconKind);
    case PopupPart::Kind::name: return {Menu::Case::names};
    case PopupPart::Kind::description: return {Menu::Case::descriptions};
    case PopupPart::Kind::background: return {Menu::Case::popup};
    case PopupPart::Kind::selection: return {Menu::Case::selection};
    case PopupPart::Kind::details: return {Menu::Case::details};
    case PopupPart::Kind::footer: return {Menu::Case::footer};
    }
    return {Menu::Case::popup};
}

void PopupMenus::setOpen(std::optional<Target> target) {
    if (target == open_) {
        return;
    }
    open_ = std::move(target);
    openChanged.notify();
}

void PopupMenus::setHoveringList(std::vector<Menu> menus) {
    if (menus == hovering_) {
        return;
    }
    hovering_ = std::move(menus);
    hoveringChanged.notify();
}

// The part counts in the comparison: the same menu asked for on another row moves there instead of
// closing.
void PopupMenus::toggle(const Target& target) {
    if (open_ == target) {
        setOpen(std::nullopt);
    } else {
        setOpen(target);
    }
}

void PopupMenus::close(const Target& target) {
    if (open_ && *open_ == target) {
        setOpen(std::nullopt);
    }
}

bool PopupMenus::isHighlighted(const Menu& menu) const {
    // Just the innermost hovered menu lights up, the last one entered. Leaving it hands the
    // highlight back to the entry before.
    return (!hovering_.empty() && hovering_.back() == menu) || isOpen(menu);
}

void PopupMenus::setHovering(const Menu& menu, bool entered) {
    if (entered) {
        hovering_.push_back(menu);
        hoveringChanged.notify();
        return;
    }
    // Searching from the back pairs a leave with the latest enter: names, popup, names becomes
    // names, popup. A leave with no matching entry changes nothing and announces nothing.
    auto last = std::find(hovering_.rbegin(), hovering_.rend(), menu);
    if (last == hovering_.rend()) {
        return;
    }
    // A reverse iterator's base is one past the element it refers to, so it is advanced once to
    // make erase hit the found entry itself.
    hovering_.erase(std::next(last).base());
    hoveringChanged.notify();
}

} // namespace quillfen::popuppane

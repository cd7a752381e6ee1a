/*
 * Supplies the contents and actions of two menus: one for a single tab-title part, one for the
 * title as a whole. Both read the title design from the shared TerminalLook on each call and write
 * through editTitle, directly or by way of a binding. A part menu knows its part only by id, so it
 * looks the part up again each time and has to cope with an id that no longer matches. Adding and
 * removing a text part also change which menu is open, and there the order of calls matters.
 */
#include "QuillfenApp/TerminalLookModel/TabTitleMenus.hpp"

#include <algorithm>
#include <cmath>

namespace quillfen::terminallook {

using shell::TabTitleDesign;

std::string description(TitleKind kind, bool titleOn) {
    // The switched-off title outranks the kind, because no part shows then whatever its own switch
    // says.
    if (!titleOn) {
        return "The tab title is off: no part shows.";
    }
    switch (kind) {
    case TitleKind::folder: return "Where you are";
    case TitleKind::gitBranch: return "In a git repository";
    case TitleKind::command: return "While a command runs (zsh)";
    case TitleKind::user: return "Who you are logged in as";
    case TitleKind::host: return "The machine's name";
    case TitleKind::text: break;
    }
    return "Words of your own";
}

std::vector<kit::Choice<std::string>> separatorChoices(std::string_view current) {
    std::vector<kit::Choice<std::string>> choices{
        {.value = " \u2014 ", .title = "Dash", .aside = "\u2014"},
        {.value = " \u00B7 ", .title = "Dot", .aside = "\u00B7"},
        {.value = " | ", .title = "Bar", .aside = "|"},
        {.value = " / ", .title = "Slash", .aside = "/"},
        {.value = "  ", .title = "Spaces", .aside = std::nullopt},
    };
    // Compares the whole value, spaces included: " | " is the Bar, but "|" alone matches nothing
    // and becomes a sixth choice. The current separator is thus always among the choices, and a
    // menu can mark it.
    if (std::none_of(choices.begin(), choices.end(), [&](const auto& choice) { return choice.value == current; })) {
        choices.push_back({.value = std::string(current), .title = "Your own", .aside = std::nullopt});
    }
    return choices;
}

// Title part menu.

TitlePartMenu::TitlePartMenu(TerminalLook& look, std::string id) : look_(look), id_(std::move(id)) {}

// Returns a copy, so changing the result does not change the model; edits go through the bindings
// or editTitle.
std::optional<TitlePart> TitlePartMenu::part() const {
    for (const auto& part : look_.title().parts) {
        if (part.id == id_) {
            return part;
        }
    }
    return std::nullopt;
}

std::vector<TitlePartMenu::Row> TitlePartMenu::rows() const {
    const auto found = part();
    if (!found) {
        return {};
    }
    // The order here is the order of the rows. A text part while the title is off gives header,
    // divider, setTitle, text, where, icon, remove; a host part while it is on gives header,
    // divider, where, icon.
    std::vector<Row> rows{Row::header, Row::divider};
    if (!look_.title().isOn) {
        rows.push_back(Row::setTitle);
    }
    if (found->kind == TitleKind::text) {
        rows.push_back(Row::text);
    }
    rows.push_back(Row::where);
    rows.push_back(Row::icon);
    switch (found->kind) {
    case TitleKind::folder:
        rows.push_back(Row::folders);
        break;
    case TitleKind::command:
        rows.push_back(Row::commandNote);
        break;
    case TitleKind::text:
        // Only text parts can be removed; the other kinds are just switched on or off.
        rows.push_back(Row::remove);
        break;
    case TitleKind::gitBranch:
    case TitleKind::user:
    case TitleKind::host:
        break;
    }
    return rows;
}

MenuHeader TitlePartMenu::header() const {
    const TitleKind kind = titlePartOrBlank(look_.title(), id_).kind;
    return MenuHeader{.title = std::string(label(kind)),
                      .subtitle = description(kind, look_.title().isOn),
                      .switchCaption = "Show",
                      .switchTitle = "Show " + std::string(label(kind)),
                      .disabled = false};
}

Binding<bool> TitlePartMenu::isOn() { return titlePartBinding(look_, id_, &TitlePart::isOn); }

// The TitleBarMenu is a temporary that is gone when this returns. Its binding captures the look
// and not the menu, so it stays valid.
Binding<bool> TitlePartMenu::titleOn() { return TitleBarMenu(look_).isOn(); }

Binding<std::string> TitlePartMenu::text() { return cleanedBinding(titlePartBinding(look_, id_, &TitlePart::text)); }

Binding<std::string> TitlePartMenu::icon() { return titlePartBinding(look_, id_, &TitlePart::icon); }

std::string TitlePartMenu::iconLabel() const {
    const std::string icon = titlePartOrBlank(look_.title(), id_).icon;
    return icon.empty() ? std::string("None") : icon;
}

bool TitlePartMenu::showsClearIcon() const { return !titlePartOrBlank(look_.title(), id_).icon.empty(); }

void TitlePartMenu::clearIcon() { icon().set(""); }

MoveButton TitlePartMenu::moveButton(bool earlier) const {
    const TitleKind kind = titlePartOrBlank(look_.title(), id_).kind;
    const auto side = earlier ? TabTitleDesign::Side::before : TabTitleDesign::Side::after;
    // The namespace is spelled out because the member of the same name hides the free function.
    // Whether a neighbour exists on that side is passed on, using the same test that move makes.
    return terminallook::moveButton(label(kind), earlier, look_.title().neighbour(id_, side).has_value());
}

void TitlePartMenu::move(bool earlier) {
    const auto side = earlier ? TabTitleDesign::Side::before : TabTitleDesign::Side::after;
    // A part already at that end has nothing to trade places with, so no edit is made.
    if (!look_.title().neighbour(id_, side)) {
        return;
    }
    look_.editTitle([&](TabTitleDesign& title) { title.move(id_, side); });
}

void TitlePartMenu::setFolders(double value) {
    // Clamping does not remove a NaN, and converting one to an integer is undefined. Infinities
    // are ignored here as well rather than clamped to the limit.
    if (!std::isfinite(value)) {
        return;
    }
    // Clamps before converting, so the number fits the integer: 3.9 gives 3, -2 gives 0, and
    // anything above folderLimit gives folderLimit.
    const auto folders = static_cast<std::int64_t>(
        std::trunc(std::clamp(value, 0.0, static_cast<double>(TabTitleDesign::folderLimit))));
    look_.editTitle([&](TabTitleDesign& title) { title.folders = folders; });
}

void TitlePartMenu::remove() {
    // Closes first, so that the menu is not left open on an id that names no part, for which
    // rows() is empty.
    look_.setOpen(std::nullopt);
    look_.editTitle([&](TabTitleDesign& title) { title.removeTextPart(id_); });
}

// Title bar menu.

TitleBarMenu::TitleBarMenu(TerminalLook& look) : look_(look) {}

MenuHeader TitleBarMenu::header() const {
    return MenuHeader{.title = "Tab title",
                      .subtitle = "Not inside tmux or screen.",
                      .switchCaption = "Set it",
                      .switchTitle = "Set the tab title",
                      .disabled = false};
}

Binding<bool> TitleBarMenu::isOn() {
    // Captures the look by reference instead of this, which lets titleOn hand out the binding of a
    // temporary menu.
    return {.get = [&look = look_] { return look.title().isOn; },
            .set = [&look = look_](bool on) { look.editTitle([&](TabTitleDesign& title) { title.isOn = on; }); }};
}

std::vector<kit::Choice<std::string>> TitleBarMenu::separatorChoices() const {
    // The qualified name reaches the free function; unqualified, it would find this member, which
    // takes no argument.
    return terminallook::separatorChoices(look_.title().separator);
}

// Stores the choice's value as it is, while the text box writes through cleanedBinding.
void TitleBarMenu::chooseSeparator(const std::string& separator) {
    look_.editTitle([&](TabTitleDesign& title) { title.separator = separator; });
}

Binding<std::string> TitleBarMenu::separatorText() {
    return cleanedBinding({.get = [&look = look_] { return look.title().separator; },
                           .set = [&look = look_](std::string separator) {
                               look.editTitle([&](TabTitleDesign& title) { title.separator = std::move(separator); });
                           }});
}

bool TitleBarMenu::showsOffNote() const { return !look_.title().isOn; }

std::string TitleBarMenu::addText() {
    std::string id;
    // The id exists only once the part has been added, so it is carried out of the edit by
    // reference, and the menu is opened afterwards on a part that is already in the design.
    look_.editTitle([&](TabTitleDesign& title) { id = title.addTextPart("text"); });
    const Anchor anchor = look_.title().isOn ? Anchor::title() : Anchor::list();
    look_.setOpen(Target::titlePart(id, anchor));
    return id;
}

} // namespace quillfen::terminallook

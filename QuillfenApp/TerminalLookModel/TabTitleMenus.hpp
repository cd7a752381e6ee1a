#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/KitModel/Choice.hpp"
#include "QuillfenApp/TerminalLookModel/PromptPartMenu.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

namespace quillfen::terminallook {

// The line under a tab-title kind's name in its menu header, which says the title is off
// while it is.
std::string description(TitleKind kind, bool titleOn);

// The five separators, then "Your own" with the current one when it is none of them.
std::vector<kit::Choice<std::string>> separatorChoices(std::string_view current);

// The look menu of one tab-title part. No state: every call reads the model anew.
class TitlePartMenu {
public:
    enum class Row { header, divider, setTitle, text, where, icon, folders, commandNote, remove };
    static constexpr std::string_view commandNote =
        "Shows only while a command runs, and only in zsh: bash shows no command.";

    TitlePartMenu(TerminalLook& look, std::string id);

    // None when the id no longer names a part: the menu draws nothing.
    std::optional<TitlePart> part() const;
    std::vector<Row> rows() const;
    MenuHeader header() const;

    Binding<bool> isOn();
    // The whole title's switch, offered while the title is off.
    Binding<bool> titleOn();
    // The words of a text part, tidied as they are typed.
    Binding<std::string> text();
    Binding<std::string> icon();
    // "None" for no icon; the clearing button shows only with one.
    std::string iconLabel() const;
    bool showsClearIcon() const;
    void clearIcon();

    MoveButton moveButton(bool earlier) const;
    void move(bool earlier);
    // The design's folder count: kept in 0...20, fraction dropped.
    void setFolders(double value);
    // Closes the menu, then removes the text part.
    void remove();

private:
    TerminalLook& look_;
    std::string id_;
};

// The look menu of the title bar as a whole.
class TitleBarMenu {
public:
    static constexpr std::string_view offNote = "Off: the terminal names its tabs itself.";

    explicit TitleBarMenu(TerminalLook& look);

    MenuHeader header() const;
    Binding<bool> isOn();
    std::vector<kit::Choice<std::string>> separatorChoices() const;
    // The choice menu's selection and the box beside it edit the same field.
    void chooseSeparator(const std::string& separator);
    Binding<std::string> separatorText();
    bool showsOffNote() const;
    // Adds a text part "text" and opens its menu: on the title bar while the title is on,
    // among the chips while it is off (the bar does not draw it then). Returns its id.
    std::string addText();

private:
    TerminalLook& look_;
};

} // namespace quillfen::terminallook

#pragma once
#include <optional>
#include <string>

#include "QuillfenLook/TerminalLook.hpp"

namespace quillfen::terminallook {

using look::TerminalLook;
using Target = TerminalLook::Target;
using Anchor = TerminalLook::Anchor;

// The head of a look menu: a title over a one-line description (empty: no second line)
// and, when the editor has one, a switch with its caption and accessible title.
struct MenuHeader {
    std::string title;
    std::string subtitle;
    std::optional<std::string> switchCaption;
    std::string switchTitle;
    // The whole header greyed out.
    bool disabled = false;
    bool operator==(const MenuHeader&) const = default;
};

// The one pop-over editor of the Terminal section: which editor an open target shows.
// The anchor and a command's prompt number do not choose the editor; the editor finds
// what it edits by the id alone.
struct LookMenu {
    enum class Editor { symbol, part, titlePart, titleBar, command, lists, window };
    Editor editor = Editor::window;
    std::string id; // part and titlePart

    // The frame all editors share, in points; the height follows the rows.
    static constexpr double width = 420;
    static constexpr double sideMargin = 16;
    static constexpr double verticalMargin = 8;

    // The editor for a target; none without one.
    static std::optional<LookMenu> make(const std::optional<Target>& target);
    // A pop-over the system dismissed: closes its target only while it is the open one.
    static void dismiss(TerminalLook& look, const std::optional<Target>& target);

    bool operator==(const LookMenu&) const = default;
};

// How the preview lights pieces: part and title-part targets by id whatever the anchor,
// every command target with every other, the rest only themselves.
bool looselyMatches(const Target& piece, const Target& other);

} // namespace quillfen::terminallook

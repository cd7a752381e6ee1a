#pragma once
#include <optional>
#include <string>
#include <vector>

#include "QuillfenApp/KitModel/Choice.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

namespace quillfen::terminallook {

using Place = prompt::PromptDesign::Place;
using Language = prompt::PromptDesign::Language;

// The position menu's choices for a design's line count (clamped to 1...3): one per line
// ("Left" alone), then the right end.
std::vector<kit::Choice<Place>> placeChoices(int lines);
// The id a place has in a choice list: "line-N" or "right".
std::string placeID(const Place& place);

// The kit's round arrow button that moves a part along its line or title.
struct MoveButton {
    bool earlier = true;
    std::string symbol;           // "arrow.left" or "arrow.right"
    bool enabled = false;
    double opacity = 0.35;        // 1 when enabled
    std::string help;             // "Show it earlier" / "Show it later"
    std::string accessibleLabel;  // "Move Folder earlier"
    bool operator==(const MoveButton&) const = default;
};
MoveButton moveButton(std::string_view kindLabel, bool earlier, bool enabled);

// The look menu of one prompt part other than the symbol. It keeps no state: every call
// reads the model anew, every write is one edit of the design through the model.
class PartMenu {
public:
    enum class Row { header, divider, text, where, background, textColor, color, style, words, ends, options, remove };
    enum class Option { onlyRemote, folders, fromRepository, icons, languages, durationFrom, clock, clockSeconds };
    enum class Paint { background, textColor, color };
    enum class Words { text, wordBefore, wordAfter, prefix, suffix };
    enum class Style { bold, italic, underline };

    using Header = MenuHeader;

    // A colour control: what it shows (none: its standard choice) and its titles.
    struct ColorControl {
        std::string title;
        std::optional<std::string> standardTitle;
        std::optional<prompt::ThemeColor> shown;
        bool operator==(const ColorControl&) const = default;
    };

    struct LanguageToggle {
        Language language;
        std::string name;
        std::string icon; // empty: none
        bool shown = true;
        double opacity = 1;
        bool operator==(const LanguageToggle&) const = default;
    };

    // A row's title and the line under it; header and divider have none.
    struct RowText {
        std::string_view title;
        std::optional<std::string_view> subtitle;
        bool operator==(const RowText&) const = default;
    };
    static RowText text(Row row);
    // An option row's text; "only remote" reads differently for the user and the host.
    static RowText text(Option option, Block::Kind kind);

    PartMenu(TerminalLook& look, std::string id);

    // The block edited; none when the id no longer names one (the menu draws nothing).
    std::optional<Block> block() const;
    // The rows shown, top to bottom; none without a block.
    std::vector<Row> rows() const;
    // The option rows of the block's kind.
    std::vector<Option> options() const;
    static std::vector<Option> options(Block::Kind kind);

    Header header() const;
    Binding<bool> isOn();
    // The words of the part (Words::text for a text part).
    Binding<std::string> words(Words which);
    Binding<bool> style(Style which);
    Binding<bool> onlyRemote();
    Binding<prompt::PromptDesign::Icons> icons();

    std::vector<kit::Choice<Place>> placeChoices() const;
    // Right, else the block's line clamped into the design's lines.
    Place shownPlace() const;
    void choosePlace(const Place& place);
    MoveButton moveButton(bool earlier) const;
    void move(bool earlier);

    ColorControl colorControl(Paint paint) const;
    // None stores no colour (the standard choice).
    void setColor(Paint paint, std::optional<prompt::ThemeColor> color);

    // The design-wide values of the kind options; numbers kept in range, fraction dropped.
    void setFolders(double value);
    void setFromRepository(bool on);
    void setDurationFrom(double value);
    void setClock(prompt::PromptDesign::Clock clock);
    void setClockSeconds(bool on);

    // The nerd icons need the installed Nerd Font's family; without it they show none.
    std::vector<LanguageToggle> languageToggles(const std::optional<std::string>& nerdFamily) const;
    void setLanguageShown(Language language, bool shown);

    // Closes the menu, then removes the text part.
    void remove();

private:
    TerminalLook& look_;
    std::string id_;
};

} // namespace quillfen::terminallook

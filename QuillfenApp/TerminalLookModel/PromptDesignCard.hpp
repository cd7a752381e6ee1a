#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/KitModel/Choice.hpp"
#include "QuillfenApp/TerminalLookModel/PromptPartMenu.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"

namespace quillfen::terminallook {

// The Prompt tab's card that lays out the prompt made in Settings: lines, look, block
// ends, and a chip per part grouped by where it stands. No state: every call reads the
// model, every control writes the design through it.
class PromptDesignCard {
public:
    // A part's chip: clicking it toggles its target, whose menu opens on the chip.
    struct Chip {
        std::string title;
        RGBA color;
        bool isOn = true;
        Target target;
        bool operator==(const Chip&) const = default;
    };

    // One row of the parts grid: a place, or the parts that are off.
    struct PlaceRow {
        std::string label;
        std::optional<Place> place; // none: "Not shown"
        std::vector<Chip> chips;    // the symbol chip last on the last line's row
        bool nothingHere = false;
        bool operator==(const PlaceRow&) const = default;
    };

    explicit PromptDesignCard(TerminalLook& look);

    static constexpr std::string_view eyebrow = "Yours";
    static constexpr std::string_view title = "Make it your own";
    std::string subtitle() const;
    // The "Look" row's subtitle, only for blocks.
    std::optional<std::string> lookSubtitle() const;
    bool showsEdgeMenu() const;
    static std::vector<kit::Choice<prompt::PromptDesign::Edge>> edgeChoices();
    static std::vector<kit::Choice<prompt::PromptDesign::Look>> lookChoices();

    void setLines(int lines);
    void setBlankLineBefore(bool on);
    void setLook(prompt::PromptDesign::Look look);
    void setEdge(prompt::PromptDesign::Edge edge);

    // The places of the design's lines (clamped to 1...3) and the right end, then the
    // parts that are off while there are any.
    std::vector<PlaceRow> rows() const;
    Chip chip(const Block& block) const;
    Chip symbolChip() const;
    // Whether a chip's pop-over shows, and what clicking it does.
    bool isOpen(const Chip& chip) const;
    void click(const Chip& chip);

    // Appends a text part "text" and opens its menu on its chip; returns its id.
    std::string addText();

private:
    RGBA chipColor(const std::optional<prompt::ThemeColor>& color) const;

    TerminalLook& look_;
};

} // namespace quillfen::terminallook

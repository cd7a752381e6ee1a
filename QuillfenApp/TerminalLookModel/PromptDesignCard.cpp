/*
 * Lays out the current prompt design as rows of chips, and turns clicks and control changes into
 * edits of that design. rows() groups the blocks by place and builds its chips through chip() and
 * symbolChip(), which resolve colors against the look's current palette. Each chip carries a
 * Target that isOpen() compares with, and click() toggles in, the shared TerminalLook, so which
 * menu is open is known to the model and not to the card. The card keeps only a reference to that
 * look, which must outlive it.
 */
#include "QuillfenApp/TerminalLookModel/PromptDesignCard.hpp"

#include <algorithm>

namespace quillfen::terminallook {

using prompt::PromptDesign;

PromptDesignCard::PromptDesignCard(TerminalLook& look) : look_(look) {}

std::string PromptDesignCard::subtitle() const {
    if (look_.promptInUse()) {
        return "Click a part in the terminal above to change it. Here: its layout, and every part.";
    }
    return "Changes are kept; pick Yours above to use them in your terminals.";
}

std::optional<std::string> PromptDesignCard::lookSubtitle() const {
    if (look_.design().look != PromptDesign::Look::blocks) {
        return std::nullopt;
    }
    return "All but Flat ends are icons of a Nerd Font: your terminal needs one.";
}

bool PromptDesignCard::showsEdgeMenu() const { return look_.design().look == PromptDesign::Look::blocks; }

std::vector<kit::Choice<PromptDesign::Edge>> PromptDesignCard::edgeChoices() {
    return {{.value = PromptDesign::Edge::flat, .title = "Flat"},
            {.value = PromptDesign::Edge::arrow, .title = "Arrow"},
            {.value = PromptDesign::Edge::round, .title = "Round"},
            {.value = PromptDesign::Edge::slant, .title = "Slanted"}};
}

std::vector<kit::Choice<PromptDesign::Look>> PromptDesignCard::lookChoices() {
    return {{.value = PromptDesign::Look::text, .title = "Colored text"},
            {.value = PromptDesign::Look::blocks, .title = "Blocks"}};
}

void PromptDesignCard::setLines(int lines) {
    // A count of 0 is stored as 1, and one above maxLines as maxLines. Only the count is written
    // here; the line numbers held by the blocks are not adjusted.
    look_.editDesign([&](PromptDesign& design) { design.lines = std::clamp(lines, 1, PromptDesign::maxLines); });
}

void PromptDesignCard::setBlankLineBefore(bool on) {
    look_.editDesign([&](PromptDesign& design) { design.blankLineBefore = on; });
}

void PromptDesignCard::setLook(PromptDesign::Look look) {
    look_.editDesign([&](PromptDesign& design) { design.look = look; });
}

void PromptDesignCard::setEdge(PromptDesign::Edge edge) {
    look_.editDesign([&](PromptDesign& design) { design.edge = edge; });
}

// Falls back on the foreground twice: when the part stores no color, and when previewColor() finds
// none for the stored one. A chip therefore gets a color in either case.
RGBA PromptDesignCard::chipColor(const std::optional<prompt::ThemeColor>& color) const {
    const auto colors = TerminalColors::make(look_.colors());
    if (!color) {
        return colors.foreground;
    }
    return previewColor(*color, colors.ansi).value_or(colors.foreground);
}

PromptDesignCard::Chip PromptDesignCard::chip(const Block& block) const {
    std::string title = block.kind == Block::Kind::text ? block.text : std::string(label(block.kind));
    // A text part may have had all its words deleted; the fixed title keeps its chip readable, so
    // it can still be found and clicked.
    if (title.empty()) {
        title = "Text";
    }
    return Chip{.title = std::move(title),
                .color = chipColor(block.color),
                .isOn = block.isOn,
                .target = Target::part(block.id, Anchor::list())};
}

// The symbol is not a block with an id of its own, so its target uses the fixed symbolID, and the
// chip is marked as on without consulting the design.
PromptDesignCard::Chip PromptDesignCard::symbolChip() const {
    const auto& symbol = look_.design().symbol;
    return Chip{.title = "Symbol " + symbol.text,
                .color = chipColor(symbol.color),
                .isOn = true,
                .target = Target::part(std::string(PromptDesign::symbolID), Anchor::list())};
}

std::vector<PromptDesignCard::PlaceRow> PromptDesignCard::rows() const {
    const PromptDesign& design = look_.design();
    const bool oneLine = design.lines <= 1;
    const int n = std::clamp(design.lines, 1, PromptDesign::maxLines);
    std::vector<Place> places;
    for (int line = 1; line <= n; ++line) {
        places.push_back(Place::onLine(line));
    }
    places.push_back(Place::rightEnd());

    std::vector<PlaceRow> rows;
    for (const Place& place : places) {
        PlaceRow row;
        row.place = place;
        if (place.right) {
            row.label = oneLine ? "Right side" : "Right end";
        } else {
            row.label = oneLine ? std::string("Left") : "Line " + std::to_string(place.line);
        }
        for (const Block& block : design.blocksAt(place)) {
            row.chips.push_back(chip(block));
        }
        const bool lastLine = !place.right && place.line == n;
        // The last line is never reported as empty, because it receives the symbol chip just
        // below. Other lines and the right end are empty when no block stands there.
        row.nothingHere = !lastLine && row.chips.empty();
        if (lastLine) {
            row.chips.push_back(symbolChip());
        }
        rows.push_back(std::move(row));
    }
    const auto off = design.offBlocks();
    if (!off.empty()) {
        PlaceRow row{.label = "Not shown", .place = std::nullopt, .chips = {}, .nothingHere = false};
        for (const Block& block : off) {
            row.chips.push_back(chip(block));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool PromptDesignCard::isOpen(const Chip& chip) const { return look_.open() == chip.target; }

void PromptDesignCard::click(const Chip& chip) { look_.toggle(chip.target); }

// The id leaves the callback through a captured reference, so this relies on editDesign running
// the callback before it returns. The menu is opened only afterwards, when the block its target
// names is already in the design.
std::string PromptDesignCard::addText() {
    std::string id;
    look_.editDesign([&](PromptDesign& design) { id = design.addTextBlock("text"); });
    look_.setOpen(Target::part(id, Anchor::list()));
    return id;
}

} // namespace quillfen::terminallook

#pragma once
#include "QuillfenCompletion/Completion.hpp"
#include "shell-protocol/ShellRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillfen::autocomplete {

// What a popup shows.
struct PopupContent {
    std::int32_t pid = 0;
    std::vector<completion::Suggestion> suggestions;
    std::size_t selected = 0;
    // Characters of the word being completed, as typed.
    std::size_t queryLength = 0;
    // The shell's cursor cell, when it can be worked out.
    std::optional<protocol::GridCursor> cursor;

    bool operator==(const PopupContent&) const = default;
};

// Puts the controller's popup on screen. All calls come on the main actor.
//
// show may come again before an earlier one was answered, and hide while a placement
// is being worked out: after hide or a later show, an earlier placement must neither
// show the popup nor call its placed callback. placed is called once, on the main
// actor: true when the popup is on screen, false when it cannot be placed (then
// nothing of it stays on screen).
class PopupPresenter {
public:
    using Placed = std::function<void(bool placed)>;
    virtual ~PopupPresenter() = default;
    virtual void show(const PopupContent& content, Placed placed) = 0;
    virtual void hide() = 0;
};

} // namespace quillfen::autocomplete

#pragma once
#include "QuillfenAutocomplete/PopupPresenter.hpp"

#include <functional>
#include <string>

namespace quillfen::autocomplete {

// A presenter that prints each popup as one line of text and counts it as placed at
// once: "[<pid>] popup: > first |   second (+<more>)".
class TextPresenter : public PopupPresenter {
public:
    using Print = std::function<void(const std::string& line)>;
    explicit TextPresenter(Print print) : print_(std::move(print)) {}

    void show(const PopupContent& content, Placed placed) override;
    // Prints "popup hidden" when a popup was shown since the last hide.
    void hide() override;

    static constexpr std::size_t maxRows = 8;
    static std::string popupLine(const PopupContent& content);

private:
    Print print_;
    bool shown_ = false;
};

} // namespace quillfen::autocomplete

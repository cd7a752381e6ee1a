#pragma once
#include <stdexcept>

namespace quillfen::ui {

// Why an image could not be imported; what() is the text shown to the person.
class IconImportError : public std::runtime_error {
public:
    enum class Kind { tooLarge, unreadable };

    static IconImportError tooLarge() { return {Kind::tooLarge, "That file is over 10 MB. Pick a smaller image."}; }
    static IconImportError unreadable() { return {Kind::unreadable, "That file isn't an image Quillfen can open."}; }

    Kind kind() const noexcept { return kind_; }

private:
    IconImportError(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

} // namespace quillfen::ui

#include "QuillfenApp/KitModel/FoldState.hpp"

namespace quillfen::kit {

FoldState::FoldState(platform::Defaults defaults, std::string key)
    : defaults_(std::move(defaults)), key_(std::move(key)) {}

std::string FoldState::stored() const { return defaults_.string(key_).value_or(std::string()); }

bool FoldState::isOpen(bool defaultOpen) const {
    const std::string text = stored();
    return text.empty() ? defaultOpen : text == open;
}

void FoldState::setOpen(bool isOpen) { store(isOpen, std::nullopt); }

void FoldState::change(bool isOpen, bool reduceMotion) { store(isOpen, animation(Motion::fold, reduceMotion)); }

void FoldState::store(bool isOpen, std::optional<Spring> animation) {
    defaults_.remember(key_, std::string(isOpen ? open : folded));
    changes().notify(key_, animation);
}

FoldState::Changes& FoldState::changes() {
    static Changes signal;
    return signal;
}

} // namespace quillfen::kit

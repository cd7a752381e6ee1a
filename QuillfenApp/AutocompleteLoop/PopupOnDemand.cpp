/*
 * Passes show and hide on to a presenter whose factory is emptied before it is called, so that
 * even a factory that throws is not run again.
 */
#include "QuillfenApp/AutocompleteLoop/PopupOnDemand.hpp"

#include <utility>

namespace quillfen::app {

void PopupOnDemand::prepare() {
    if (auto make = std::exchange(make_, nullptr)) {
        made_ = make();
    }
}

void PopupOnDemand::show(const autocomplete::PopupContent& content, Placed placed) {
    prepare();
    if (made_) {
        made_->show(content, std::move(placed));
    } else if (placed) {
        placed(false);
    }
}

void PopupOnDemand::hide() {
    if (made_) {
        made_->hide();
    }
}

} // namespace quillfen::app

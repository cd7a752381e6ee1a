#pragma once
#include "QuillfenAutocomplete/PopupPresenter.hpp"

#include <functional>
#include <memory>

namespace quillfen::app {

// A popup presenter made on first need. The popup's window, its QML engine and scene
// graph (and, where a compositor asks for OpenGL, the GL context with its rasterizer
// threads) cost the app several times its idle size, so nothing of them exists until
// prepare() or the first show. hide() before then has nothing to hide. A presenter that
// could not be made is not tried again: every show then answers that it was not placed.
// Main thread only.
class PopupOnDemand final : public autocomplete::PopupPresenter {
public:
    // Returns the presenter, or nullptr when it cannot be made.
    using Make = std::function<std::shared_ptr<autocomplete::PopupPresenter>()>;

    explicit PopupOnDemand(Make make) : make_(std::move(make)) {}

    // Makes the presenter unless it was made (or tried) already.
    void prepare();
    bool prepared() const { return !make_; }

    void show(const autocomplete::PopupContent& content, Placed placed) override;
    void hide() override;

private:
    Make make_;
    std::shared_ptr<autocomplete::PopupPresenter> made_;
};

} // namespace quillfen::app

#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/KitModel/Choice.hpp"

namespace quillfen::settingswindow {

std::string_view modeName(settings::AppAppearance mode);
std::string_view modeSymbol(settings::AppAppearance mode);

// The top bar's menu of the app's own look: modes and colours previewed as the arrows
// reach them, put back when the menu goes without a choice. Main thread only.
class AppLookMenu {
public:
    AppLookMenu(kit::AppLook& look, std::function<void()> customize);

    bool isOpen() const { return isOpen_; }
    // Every press of the button, also the one that closes the menu, takes the look as it
    // is now as the one to go back to.
    void toggle();
    void close();
    void restore();

    // Made afresh for each showing of the menu.
    std::vector<kit::ChoiceItem> items();
    // "App look, System, Rose".
    std::string accessibleLabel() const;

private:
    struct Original {
        settings::AppAppearance mode;
        settings::AppThemeChoice colors;
    };
    kit::AppLook& look_;
    std::function<void()> customize_;
    bool isOpen_ = false;
    std::optional<Original> original_;
};

} // namespace quillfen::settingswindow

#include "QuillfenApp/KitModel/AppLook.hpp"

namespace quillfen::kit {

using settings::AppAppearance;
using settings::AppCustomColors;
using settings::AppThemeChoice;

AppLook::AppLook(settings::AppLookDefaults store)
    : store_(std::move(store)), mode_(store_.appearance()), colors_(store_.themeChoice()),
      custom_(store_.customColors()) {}

void AppLook::setMode(AppAppearance mode) {
    const bool differs = mode != mode_;
    mode_ = mode;
    if (differs) {
        changed.notify(Field::mode);
    }
    if (!loading) {
        store_.setAppearance(mode);
    }
}

void AppLook::setColors(AppThemeChoice colors) {
    const bool differs = colors != colors_;
    colors_ = colors;
    if (differs) {
        changed.notify(Field::colors);
    }
    if (!loading) {
        store_.setThemeChoice(colors);
    }
}

void AppLook::setCustom(const AppCustomColors& custom) {
    if (custom == custom_) {
        return;
    }
    custom_ = custom;
    changed.notify(Field::custom);
}

void AppLook::apply(AppAppearance mode, AppThemeChoice colors, const AppCustomColors& custom) {
    if (mode != mode_) {
        setMode(mode);
    }
    if (colors != colors_) {
        setColors(colors);
    }
    if (custom != custom_) {
        setCustom(custom);
    }
}

bool AppLook::isDefault() const { return mode_ == AppAppearance::system && colors_ == AppThemeChoice::rose; }

} // namespace quillfen::kit

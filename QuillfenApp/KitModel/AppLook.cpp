#include "QuillfenApp/KitModel/AppLook.hpp"

namespace quillfen::kit {

using settings::AppAppearance;
using settings::AppCustomColors;
using settings::AppThemeChoice;

AppLook::AppLook(settings::AppLookDefaults store)
    : store_(std::move(store)), mode_(store_.appearance()), colors_(store_.themeChoice()),
      custom_(store_.customColors()) {}

namespace {

// Assigns, notifies on a change, and writes on every call unless the model is loading.
template <class T, class Write>
void assign(AppLook& look, T& field, T value, AppLook::Field which, Write write) {
    const bool differs = value != field;
    field = value;
    if (differs) {
        look.changed.notify(which);
    }
    if (!look.loading) {
        write();
    }
}

} // namespace

void AppLook::setMode(AppAppearance mode) {
    assign(*this, mode_, mode, Field::mode, [&] { store_.setAppearance(mode); });
}

void AppLook::setColors(AppThemeChoice colors) {
    assign(*this, colors_, colors, Field::colors, [&] { store_.setThemeChoice(colors); });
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

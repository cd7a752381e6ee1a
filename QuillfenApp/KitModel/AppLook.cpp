#include "QuillfenApp/KitModel/AppLook.hpp"

#include "platform/Desktop/Log.hpp"

namespace quillfen::kit {

using settings::AppAppearance;
using settings::AppCustomColors;
using settings::AppThemeChoice;

AppLook::AppLook(settings::AppLookDefaults store)
    : store_(std::move(store)), mode_(store_.appearance()), colors_(store_.themeChoice()),
      custom_(store_.customColors()) {}

namespace {

// Writes on every call unless the model is loading, then assigns and notifies on a
// change. A write that fails leaves the field as stored and tells the views again, so a
// control the user moved shows the stored value, not a change that was not saved.
template <class T, class Write>
void assign(AppLook& look, T& field, T value, AppLook::Field which, Write write) {
    if (!look.loading) {
        try {
            write();
        } catch (const std::exception& error) {
            platform::Log("dev.quillfen", "settings").error("the app's look not saved: {}", error.what());
            look.changed.notify(which);
            return;
        }
    }
    const bool differs = value != field;
    field = value;
    if (differs) {
        look.changed.notify(which);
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

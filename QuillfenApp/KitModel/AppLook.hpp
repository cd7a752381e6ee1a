#pragma once
#include "QuillfenApp/KitModel/AppTheme.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::kit {

// The user's choice of look for the app's own windows, kept in the app's defaults. One
// per process, shared by the settings window and the status panel; main thread only.
class AppLook {
public:
    enum class Field { mode, colors, custom };

    explicit AppLook(settings::AppLookDefaults store);

    settings::AppAppearance mode() const { return mode_; }
    settings::AppThemeChoice colors() const { return colors_; }
    const settings::AppCustomColors& custom() const { return custom_; }
    // True while the model is refilled from the store: setters then write nothing back.
    bool loading = false;

    // Each setter notifies only on a change; mode and colours are written to the store on
    // every call unless loading, and stay as they were when it cannot be written (a
    // notice then goes out all the same, for the control that offered the change). The
    // custom colours are never written from here.
    void setMode(settings::AppAppearance mode);
    void setColors(settings::AppThemeChoice colors);
    void setCustom(const settings::AppCustomColors& custom);
    // Assigns only what differs, in the order mode, colours, custom colours.
    void apply(settings::AppAppearance mode, settings::AppThemeChoice colors,
               const settings::AppCustomColors& custom);

    bool isDefault() const;
    AppTheme theme() const { return AppTheme::forChoice(colors_, custom_); }
    settings::AppLookDefaults& store() { return store_; }

    platform::ChangeSignal<Field> changed;

private:
    settings::AppLookDefaults store_;
    settings::AppAppearance mode_;
    settings::AppThemeChoice colors_;
    settings::AppCustomColors custom_;
};

} // namespace quillfen::kit

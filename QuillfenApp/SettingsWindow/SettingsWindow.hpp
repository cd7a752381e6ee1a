#pragma once
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"

#include "QuillfenApp/SettingsModel/SettingsSection.hpp"
#include "QuillfenApp/SettingsWindow/UpdateChecks.hpp"
#include "platform/Desktop/Defaults.hpp"

class QObject;
class QQmlEngine;
class QQuickWindow;
class QQuickItem;

namespace quillfen::kit {
class AppLook;
}
namespace quillfen::ui {
class PopupSettings;
class IconStore;
}
namespace quillfen::runtimespane {
class RuntimesPaneController;
}
namespace quillfen::runtimesclient {
class RuntimesModel;
}

namespace quillfen::app {
class IntegrationSettings;
}
namespace quillfen::look {
class TerminalLook;
}

namespace quillfen::terminalpane {
class FontsBackend;
class TerminalPaneController;
} // namespace quillfen::terminalpane
namespace quillfen::popuppane {
class PopupPaneController;
}

namespace quillfen::settingswindow {

class SettingsController;
class DesktopAppearanceWatch;

// The app's settings window: a normal top-level window that takes the focus, built once
// and kept when closed, so reopening finds its state. Main thread only.
class SettingsWindow {
public:
    struct Inputs {
        kit::AppLook& look;
        // Edited and reset by the window; none: "Reset Popup" stays off.
        ui::PopupSettings* popup = nullptr;
        // The app's defaults, where the window keeps its section.
        platform::Defaults defaults;
        // Whether the desktop is dark; none: asked of the desktop, and followed live.
        std::optional<bool> desktopDark;
        // The Terminal section's fonts; none: the section stays empty.
        std::shared_ptr<terminalpane::FontsBackend> fonts;
        // The app's one runtimes model, which outlives the window; none: the Runtimes
        // section stays empty.
        runtimesclient::RuntimesModel* runtimes = nullptr;
        // Offers the Runtimes section its Apple sign-in sheet (the app's web view); none:
        // "Sign In…" shows no sheet.
        std::function<void(QQmlEngine&, runtimespane::RuntimesPaneController&)> offerSignIn;
        // Where the Popup section imports kind icon images; none refuses imports.
        ui::IconStore* icons = nullptr;
        // The rows of the Popup section's preview popup.
        std::vector<completion::Suggestion> preview;
        // The app's integration settings for the Terminal section's Apps tab, outliving
        // the window; none: that tab lists only the supported terminals.
        app::IntegrationSettings* integration = nullptr;
        // The app's terminal look (prompt, colours, tab title), outliving the window;
        // none: the Terminal section's look tabs stay empty.
        look::TerminalLook* terminalLook = nullptr;
        // The app's QML types, for the views it hands the window below.
        void (*appTypes)() = nullptr;
        // The short-name card, outliving the window, and the QML file of its view; none:
        // the Apps tab has no place for it.
        QObject* shortNameCard = nullptr;
        QUrl shortNameView;
        // The app's update checks; none: the App section has no Updates card.
        std::optional<UpdateChecks> updates;
    };
    explicit SettingsWindow(Inputs inputs);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Stores the section when one is given, then shows the window on the stored one,
    // raised and focused.
    void open(std::optional<SettingsSection> section = std::nullopt);
    void close();
    bool isVisible() const;

    QQuickWindow& window();
    QQuickItem* root() const;
    SettingsController& controller();
    // None without fonts in the inputs.
    terminalpane::TerminalPaneController* terminal();
    // The Popup section's state; none without popup settings.
    popuppane::PopupPaneController* popupPane();
    QQmlEngine& engine();
    // Whether a loader under the item is still making its part: a section's parts are made
    // between frames, those of the section it opens on after the window's first frame.
    static bool makingParts(const QQuickItem& item);
    // Whether any of the application's windows is still making a part.
    static bool makingParts();

    static constexpr const char* title = "Quillfen Settings";

private:
    // Keeps the window's place and size for the next run.
    void saveFrame();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace quillfen::settingswindow

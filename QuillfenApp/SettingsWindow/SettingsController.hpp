#pragma once
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsModel/AppLookMenu.hpp"
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"
#include "QuillfenApp/SettingsWindow/UpdateChecks.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::ui {
class PopupSettings;
}

namespace quillfen::kit {
class KitPalette;
}

namespace quillfen::terminalpane {
class TerminalPaneController;
}

namespace quillfen::settingswindow {

// The state the settings window's views bind to: the stored section, the header, the
// app's own look and its menu, and the palette they are drawn in. Everything is worked
// out in the models; this only adapts them. Main thread only.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(int sectionIndex READ sectionIndex NOTIFY sectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY sectionChanged)
    Q_PROPERTY(QColor glowLead READ glowLead NOTIFY lookChanged)
    Q_PROPERTY(QColor glowTrail READ glowTrail NOTIFY lookChanged)
    Q_PROPERTY(double glowStrength READ glowStrength NOTIFY lookChanged)
    Q_PROPERTY(bool resetShown READ resetShown NOTIFY lookChanged)
    Q_PROPERTY(QString resetLabel READ resetLabel NOTIFY lookChanged)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY lookChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY lookChanged)
    Q_PROPERTY(QString colors READ colors NOTIFY lookChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY lookChanged)
    Q_PROPERTY(bool macOSDark READ macOSDark NOTIFY lookChanged)
    Q_PROPERTY(bool lookMenuOpen READ lookMenuOpen NOTIFY lookMenuChanged)
    Q_PROPERTY(QString modeName READ modeName NOTIFY lookChanged)
    Q_PROPERTY(QString modeSymbol READ modeSymbol NOTIFY lookChanged)
    Q_PROPERTY(QString lookLabel READ lookLabel NOTIFY lookChanged)
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QVariantList colorChoices READ colorChoices NOTIFY lookChanged)
    Q_PROPERTY(QVariantList customRows READ customRows NOTIFY lookChanged)
    // Why no change here is saved (the app's store cannot be read), with the home as "~";
    // empty while changes are saved.
    Q_PROPERTY(QString storeProblem READ storeProblem NOTIFY storeProblemChanged)
    Q_PROPERTY(bool hasUpdater READ hasUpdater NOTIFY updatesChanged)
    Q_PROPERTY(QString updateServer READ updateServer NOTIFY updatesChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY updatesChanged)
public:
    // popup: the settings "Reset Popup" puts back; none: the button stays disabled.
    SettingsController(kit::AppLook& look, platform::Defaults defaults, ui::PopupSettings* popup,
                       kit::KitPalette& palette, QObject* parent = nullptr);
    ~SettingsController() override;

    QString section() const;
    void setSection(const QString& raw);
    SettingsSection currentSection() const { return section_; }
    // Reads the stored section again: the app stores one before it shows the window.
    void reloadSection();
    QVariantList sections() const;
    int sectionIndex() const { return position(section_); }
    QString title() const;
    QString subtitle() const;
    QColor glowLead() const;
    QColor glowTrail() const;
    double glowStrength() const;
    bool resetShown() const;
    QString resetLabel() const;
    bool resetEnabled() const;
    QString mode() const;
    QString colors() const;
    bool dark() const;
    bool macOSDark() const { return macOSDark_; }
    // The desktop turned dark or light.
    void setMacOSDark(bool dark);
    bool lookMenuOpen() const { return menu_.isOpen(); }
    QString modeName() const;
    QString modeSymbol() const;
    QString lookLabel() const;
    QVariantList modes() const;
    QVariantList colorChoices() const;
    QVariantList customRows() const;
    QString storeProblem() const { return storeProblem_; }
    bool hasUpdater() const { return updates_.has_value(); }
    QString updateServer() const { return updates_ ? QString::fromStdString(updates_->server) : QString(); }
    bool automaticallyChecks() const { return updates_ && updates_->automatic(); }
    void setAutomaticallyChecks(bool on);
    // The app's updater; none: the App section has no Updates card.
    void setUpdates(std::optional<UpdateChecks> updates);

    Q_INVOKABLE void select(const QString& raw) { setSection(raw); }
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setMode(const QString& raw);
    Q_INVOKABLE void setColors(const QString& raw);
    Q_INVOKABLE void setCustomColor(int which, const QColor& color);
    // A colour typed as "#RRGGBB"; other text changes nothing.
    Q_INVOKABLE void setCustomHex(int which, const QString& hex);
    // The Terminal section's tab and look, for "Reset Prompt"; none: it never shows.
    void setTerminal(terminalpane::TerminalPaneController* terminal);

    // Reads the store again: after each change, and when the window comes to the front.
    Q_INVOKABLE void recheckStore();
    // The store's folder in the desktop's file manager.
    Q_INVOKABLE void showStoreFolder();
    Q_INVOKABLE void toggleLookMenu();
    Q_INVOKABLE void closeLookMenu();
    Q_INVOKABLE void restoreLook();
    // The menu's entries as the kit's choice list takes them; made afresh each showing.
    Q_INVOKABLE QVariantList lookItems();
    Q_INVOKABLE void chooseLookItem(const QString& id);
    // {count, width} of a grid's adaptive columns.
    Q_INVOKABLE QVariantMap columns(double available, double minimum, double maximum, double spacing) const;
    // The colours of a window picture for a colour choice in a scheme.
    Q_INVOKABLE QVariantMap thumb(const QString& colors, bool dark) const;

signals:
    void sectionChanged();
    void lookChanged();
    void lookMenuChanged();
    void storeProblemChanged();
    void updatesChanged();

private:
    void lookDidChange();
    kit::AppTheme theme() const;

    kit::AppLook& look_;
    platform::Defaults defaults_;
    ui::PopupSettings* popup_;
    terminalpane::TerminalPaneController* terminal_ = nullptr;
    kit::KitPalette& palette_;
    SettingsSection section_;
    bool macOSDark_ = false;
    QString storeProblem_;
    std::optional<UpdateChecks> updates_;
    AppLookMenu menu_;
    std::vector<kit::ChoiceItem> items_;
    platform::ChangeSignal<kit::AppLook::Field>::Id lookConnection_ = 0;
    platform::ChangeSignal<>::Id popupConnection_ = 0;
};

} // namespace quillfen::settingswindow

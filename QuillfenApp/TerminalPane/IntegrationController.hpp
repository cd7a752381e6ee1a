#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/TerminalPaneModel/AppsTabText.hpp"

namespace quillfen::terminalpane {

// The Apps tab's view of the app's integration settings: the status card, the Zed row
// and the Access and startup card read these fields and act only through its methods.
class IntegrationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Terminal pane")
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    Q_PROPERTY(QString ringTint READ ringTint NOTIFY changed)
    Q_PROPERTY(QString ringSymbol READ ringSymbol NOTIFY changed)
    Q_PROPERTY(double ringFilled READ ringFilled NOTIFY changed)
    Q_PROPERTY(bool shellEnabled READ shellEnabled NOTIFY changed)
    // Empty while there is no failure.
    Q_PROPERTY(QString shellError READ shellError NOTIFY changed)
    Q_PROPERTY(bool zedInput READ zedInput NOTIFY changed)
    Q_PROPERTY(bool zedInputBusy READ zedInputBusy NOTIFY changed)
    Q_PROPERTY(QString zedInputError READ zedInputError NOTIFY changed)
    Q_PROPERTY(bool accessibilityTrusted READ accessibilityTrusted NOTIFY changed)
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY changed)
    Q_PROPERTY(QString loginError READ loginError NOTIFY changed)
    // The setup pill beside the section's heading: {symbol, title, colour, help}.
    Q_PROPERTY(QVariantMap pill READ pill NOTIFY changed)
public:
    explicit IntegrationController(app::IntegrationSettings& settings, QObject* parent = nullptr);
    ~IntegrationController() override;

    app::IntegrationSettings& settings() { return settings_; }

    QString status() const;
    QString statusTitle() const;
    QString statusDetail() const;
    QString ringTint() const;
    QString ringSymbol() const;
    double ringFilled() const;
    bool shellEnabled() const { return settings_.shellEnabled(); }
    QString shellError() const;
    bool zedInput() const { return settings_.zedInput(); }
    bool zedInputBusy() const { return settings_.zedInputBusy(); }
    QString zedInputError() const;
    bool accessibilityTrusted() const { return settings_.accessibilityTrusted(); }
    bool openAtLogin() const { return settings_.openAtLogin(); }
    QString loginError() const;
    QVariantMap pill() const;

    // "Turn On" / "Turn Off".
    Q_INVOKABLE void switchShell(bool on) { settings_.switchShell(on); }
    Q_INVOKABLE void setZedInput(bool on) { settings_.setZedInput(on); }
    Q_INVOKABLE void setOpenAtLogin(bool on) { settings_.setOpenAtLogin(on); }
    // "Allow…": asks the desktop for accessibility; the model watches until it is on.
    Q_INVOKABLE void openAccessibility();

signals:
    void changed();

private:
    StatusRingLook ring() const;

    app::IntegrationSettings& settings_;
    platform::ChangeSignal<>::Id connection_;
};

} // namespace quillfen::terminalpane

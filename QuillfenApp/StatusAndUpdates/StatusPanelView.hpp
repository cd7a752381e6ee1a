#pragma once
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenCompletion/CommandCoverage.hpp"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillfen::app {


// What the status panel shows, gathered by the app before each showing and on changes.
struct PanelFacts {
    int shells = 0;
    std::optional<int> commands;
    std::optional<completion::CommandCoverage> coverage;
    std::optional<std::string> problem;
    SetupStatus setup = SetupStatus::off;
    std::optional<std::string> shellError;
    std::filesystem::path rcFile;
    std::filesystem::path home;
    bool trusted = false;
    // The terminal the popup last could not open in.
    std::optional<Unreached> unreached;
    LoginItemState login = LoginItemState::off;
    // The updater's state; no updater, no version pill.
    bool hasUpdater = false;
    std::optional<std::string> available;
    bool busy = false;
    bool upToDate = false;
    std::string version = "?";

    bool operator==(const PanelFacts&) const = default;
};

struct SetupCardText {
    std::string title;
    std::string text;
    std::string button; // empty: no button

    bool operator==(const SetupCardText&) const = default;
};

// The panel's texts, each from the facts alone.
namespace panel_text {
SetupCardText setupCard(const PanelFacts& facts);
std::string shells(int count);
std::string commands(std::optional<int> count, const QLocale& locale);
std::string commandsHelp(const std::optional<completion::CommandCoverage>& coverage, const QLocale& locale);
std::string accessibility(bool trusted);
// The Allow button beside the tile, unless the setup card already asks for it.
bool showsAllow(const PanelFacts& facts);
std::string login(LoginItemState state);
std::string versionTitle(const PanelFacts& facts);
std::string versionHelp(const PanelFacts& facts);
std::string versionLabel(const PanelFacts& facts);
// The path with the home folder written as "~".
std::string tildePath(const std::filesystem::path& path, const std::filesystem::path& home);
} // namespace panel_text

// The panel's actions, built by the app; every one but quit hides the panel first.
struct StatusPanelActions {
    // A section's raw value ("appearance", "terminals", "app", "runtimes") or none.
    std::function<void(std::optional<std::string> section)> openSettings;
    std::function<void()> allowAccessibility;
    std::function<void()> checkForUpdates;
    std::function<void()> reportProblem;
    std::function<void()> quit;
    // The setup card's "Turn On" and the open-at-login switch act on the integration.
    std::function<void()> turnOn;
    std::function<void(bool on)> setOpenAtLogin;
    // Escape: the panel's controller hides it.
    std::function<void()> dismiss;
};

// The status panel's view model: QML binds these, C++ computes them.
class StatusPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(int setupState READ setupState NOTIFY changed)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed)
    Q_PROPERTY(QString setupText READ setupText NOTIFY changed)
    Q_PROPERTY(QString setupButton READ setupButton NOTIFY changed)
    Q_PROPERTY(QString shellsValue READ shellsValue NOTIFY changed)
    Q_PROPERTY(QString commandsValue READ commandsValue NOTIFY changed)
    Q_PROPERTY(bool commandsMissing READ commandsMissing NOTIFY changed)
    Q_PROPERTY(QString commandsHelp READ commandsHelp NOTIFY changed)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed)
    Q_PROPERTY(bool trusted READ trusted NOTIFY changed)
    Q_PROPERTY(bool showsAllow READ showsAllow NOTIFY changed)
    Q_PROPERTY(QString loginValue READ loginValue NOTIFY changed)
    Q_PROPERTY(bool loginPending READ loginPending NOTIFY changed)
    Q_PROPERTY(bool loginOn READ loginOn NOTIFY changed)
    Q_PROPERTY(bool hasUpdater READ hasUpdater NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool upToDate READ upToDate NOTIFY changed)
    Q_PROPERTY(QString versionTitle READ versionTitle NOTIFY changed)
    Q_PROPERTY(QString versionHelp READ versionHelp NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)

public:
    explicit StatusPanelModel(StatusPanelActions actions, QObject* parent = nullptr);

    // Notifies only when the facts differ.
    void setFacts(PanelFacts facts);
    const PanelFacts& facts() const { return facts_; }

    QString problem() const;
    int setupState() const { return static_cast<int>(facts_.setup); }
    QString setupTitle() const;
    QString setupText() const;
    QString setupButton() const;
    QString shellsValue() const;
    QString commandsValue() const;
    bool commandsMissing() const { return !facts_.commands; }
    QString commandsHelp() const;
    QString accessibilityValue() const;
    bool trusted() const { return facts_.trusted; }
    bool showsAllow() const { return panel_text::showsAllow(facts_); }
    QString loginValue() const;
    bool loginPending() const { return facts_.login == LoginItemState::needsApproval; }
    bool loginOn() const { return facts_.login != LoginItemState::off; }
    bool hasUpdater() const { return facts_.hasUpdater; }
    bool updateAvailable() const { return facts_.available.has_value(); }
    bool busy() const { return facts_.busy; }
    bool upToDate() const { return facts_.upToDate; }
    QString versionTitle() const;
    QString versionHelp() const;
    QString versionLabel() const;

    Q_INVOKABLE void openSettings(const QString& section);
    Q_INVOKABLE void allowAccessibility();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void reportProblem();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void setupAction();
    Q_INVOKABLE void setOpenAtLogin(bool on);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    StatusPanelActions actions_;
    PanelFacts facts_;
};

} // namespace quillfen::app

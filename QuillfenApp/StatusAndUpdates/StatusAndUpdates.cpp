/*
 * Ties the tray item, the status panel, the updater and the update window to the app's status,
 * integration and look. Changes flow one way: a signal fires, panelFacts() gathers a full snapshot
 * and the panel's model takes it. User actions flow back through closures into the integration,
 * the updater or the callbacks in Inputs. The closures given out by setUpStatusItem() test a
 * shared lifetime token, which start() makes and stop() drops, so start() has to make it before
 * anything is wired.
 */
#include "QuillfenApp/StatusAndUpdates/StatusAndUpdates.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QQuickWindow>
#include <QUrl>

#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusItem.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanel.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateWindow.hpp"
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/Appearance.hpp"

namespace quillfen::app {

StatusAndUpdates::StatusAndUpdates(Inputs inputs) : in_(std::move(inputs)) {}

StatusAndUpdates::~StatusAndUpdates() { stop(); }

void StatusAndUpdates::start() {
    // A new token for each start: closures from an earlier run hold a weak pointer to the old one
    // and stay dead. The updater is made before the item because setUpStatusItem() connects to it
    // only if it already exists.
    lifetime_ = std::make_shared<int>(0);
    makeUpdater();
    setUpStatusItem();
}

void StatusAndUpdates::stop() {
    // Dropped first, so a signal sent while the objects below are being destroyed finds its
    // guarded handler already disabled.
    lifetime_.reset();
    statusItem_.reset();
    statusPanel_.reset();
    updateWindow_.reset();
    updater_.reset();
}

void StatusAndUpdates::setUpStatusItem() {
    // An existing panel means the wiring is done; a second pass would connect every handler twice.
    if (statusPanel_) {
        return;
    }
    const auto alive = std::weak_ptr(lifetime_);
    // Each closure does nothing once the subsystem has stopped.
    auto guarded = [this, alive](auto body) {
        // The body receives this as its first argument, then whatever the signal or action passes.
        // The token is tested before this is used, which matters because the connections to the
        // status, integration and look signals are not undone in stop().
        return [this, alive, body](auto&&... args) {
            if (alive.lock()) {
                body(this, std::forward<decltype(args)>(args)...);
            }
        };
    };
    StatusPanelActions actions{
        .openSettings = guarded([](StatusAndUpdates* self, std::optional<std::string> section) {
            self->in_.openSettings(std::move(section));
        }),
        .allowAccessibility = guarded([](StatusAndUpdates* self) {
            self->statusPanel_->hide();
            self->in_.integration.openAccessibilitySettings();
        }),
        .checkForUpdates = guarded([](StatusAndUpdates* self) {
            if (!self->updater_) {
                return;
            }
            // The panel does not hide itself for this action. With an update already found it is
            // hidden here and the user's check runs; otherwise the check is quiet, and hiding is
            // left to the closure handed over.
            if (self->updater_->available()) {
                self->statusPanel_->hide();
                self->updater_->checkForUpdates();
                return;
            }
            self->updater_->checkQuietly([self] { self->statusPanel_->hide(); });
        }),
        .reportProblem = guarded([](StatusAndUpdates* self) { self->in_.reportProblem(); }),
        .quit = [] { QCoreApplication::quit(); },
        .turnOn = guarded([](StatusAndUpdates* self) {
            self->in_.integration.switchShell(true);
            self->in_.refreshStatus();
        }),
        .setOpenAtLogin = guarded([](StatusAndUpdates* self, bool on) {
            self->in_.integration.setOpenAtLogin(on);
            if (const auto& error = self->in_.integration.loginError()) {
                self->log_.error("open at login: {}", *error);
            }
        }),
    };
    statusPanel_ = std::make_unique<StatusPanelController>(std::move(actions),
                                                           guarded([](StatusAndUpdates* self) { self->in_.refreshStatus(); }));
    // Filled once by hand, since the signals connected below report only later changes.
    statusPanel_->model().setFacts(panelFacts());
    auto& status = in_.status;
    // Whichever of these signals fires, the whole snapshot is taken again, so the handlers need
    // not know what changed.
    for (auto* changed : {&status.shellsChanged, &status.commandsChanged, &status.coverageChanged, &status.problemChanged,
                          &in_.integration.changed}) {
        changed->connect(guarded([](StatusAndUpdates* self) { self->showFacts(); }));
    }
    if (updater_) {
        updater_->changed.connect(guarded([](StatusAndUpdates* self) { self->statusPanel_->model().setFacts(self->panelFacts()); }));
    }
    // A look chosen while the panel is open repaints it at once.
    in_.look.changed.connect(guarded([](StatusAndUpdates* self, kit::AppLook::Field) { self->repaintWindows(); }));
    // Null when the item cannot be put on the bus. The panel exists all the same and can then be
    // opened through showPanelWithoutTray().
    statusItem_ = StatusItem::create();
    if (statusItem_) {
        statusItem_->onActivate = guarded([](StatusAndUpdates* self, int x, int y) { self->toggleStatusPanel(x, y); });
        if (updater_) {
            updater_->onAvailableChange =
                guarded([](StatusAndUpdates* self, bool available) { self->statusItem_->showUpdateDot(available); });
        }
    }
}

void StatusAndUpdates::makeUpdater() {
    const auto bundle = platform::Bundle::main();
    // The configuration is looked up in the directory that holds the bundle's contents. Without a
    // bundle or a configuration, updater_ and updateWindow_ stay null, which the other methods
    // test for.
    const auto config = bundle ? UpdateConfig::ofBundle(bundle->contents().parent_path()) : std::nullopt;
    if (!config) {
        log_.info("this build names no update feed: no updater");
        return;
    }
    updateServer_ = QUrl(QString::fromStdString(config->feedURL)).host().toStdString();
    updater_ = makeBundleUpdater(*config, bundle->contents().parent_path(), bundle->version(),
                                 in_.paths.temporaryDirectory(), settings::AppDefaults::userDefaults());
    // The closure reaches the window through updateWindow_, which is still null while the
    // constructor runs, so it may be called only after this assignment. It sets the palette before
    // the window is activated.
    updateWindow_ = std::make_unique<UpdateWindow>(*updater_, bundle->version(), [this](QQuickWindow& window) {
        updateWindow_->setPalette(lookPalette());
        ensureActivated(window);
    });
}

void StatusAndUpdates::checkForUpdates() {
    if (updater_) {
        updater_->checkForUpdates();
    }
}

void StatusAndUpdates::toggleStatusPanel(int x, int y) {
    if (!statusPanel_) {
        return;
    }
    // A hidden panel is not repainted when the look changes, so it gets the current palette before
    // it may open. A visible one is about to be hidden.
    if (!statusPanel_->visible()) {
        statusPanel_->setPalette(lookPalette());
    }
    statusPanel_->toggle({x, y});
}

bool StatusAndUpdates::showPanelWithoutTray() {
    if (!statusPanel_ || (statusItem_ && statusItem_->registered())) {
        return false;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The anchor is the middle of the top edge of the usable area: one that starts at 0, 0 and is
    // 1920 wide gives the point 959, 0.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, StatusPanelController::width, 1);
    statusPanel_->setPalette(lookPalette());
    statusPanel_->show({area.center().x(), area.top()});
    return true;
}

void StatusAndUpdates::hideStatusPanel() {
    if (statusPanel_) {
        statusPanel_->hide();
    }
}

void StatusAndUpdates::showFacts() {
    if (statusPanel_) {
        statusPanel_->model().setFacts(panelFacts());
    }
}

kit::Palette StatusAndUpdates::lookPalette() const {
    const auto mode = in_.look.mode();
    // The desktop is asked only in system mode, and anew on each call, so the result can differ
    // from one opening to the next.
    const bool dark = mode == settings::AppAppearance::dark ||
                      (mode == settings::AppAppearance::system && platform::desktopPrefersDark());
    return kit::Palette(dark ? kit::ColorScheme::dark : kit::ColorScheme::light, in_.look.theme());
}

void StatusAndUpdates::repaintWindows() {
    const bool panel = statusPanel_ && statusPanel_->visible();
    const bool update = updateWindow_ && updateWindow_->shown();
    if (!panel && !update) {
        return; // each is painted again when it opens
    }
    const auto palette = lookPalette();
    if (panel) {
        statusPanel_->setPalette(palette);
    }
    if (update) {
        updateWindow_->setPalette(palette);
    }
}

// Without an updater, available is empty, and busy and upToDate are false; hasUpdater tells that
// case from an updater that has found nothing.
PanelFacts StatusAndUpdates::panelFacts() {
    const auto& integration = in_.integration;
    const auto& status = in_.status;
    return PanelFacts{
        .shells = status.shells(),
        .commands = status.commands(),
        .coverage = status.coverage(),
        .problem = status.problem(),
        .setup = integration.setupStatus(),
        .shellError = integration.shellError(),
        .rcFile = integration.installer().rcFile,
        .home = in_.paths.home(),
        .trusted = integration.accessibilityTrusted(),
        .unreached = integration.unreached(),
        .login = integration.loginStatus(),
        .hasUpdater = updater_ != nullptr,
        .available = updater_ ? updater_->available() : std::nullopt,
        .busy = updater_ && updater_->busy(),
        .upToDate = updater_ && updater_->upToDate(),
        .version = [] {
            const auto bundle = platform::Bundle::main();
            const auto version = bundle ? bundle->version() : std::string();
            return version.empty() ? std::string("?") : version;
        }(),
    };
}

} // namespace quillfen::app

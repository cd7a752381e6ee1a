#include "QuillfenApp/SettingsWindowHost/SettingsWindowHost.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickWindow>

#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"
#include "QuillfenApp/SettingsWindowHost/PreviewProject.hpp"
#include "QuillfenApp/SettingsWindowHost/ShortNameCard.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/LogFallback.hpp"

#include <cstdio>
#include <string_view>
#include <unistd.h>

void qml_register_types_Quillfen_App();

namespace quillfen::app {

namespace {

// A second start asks the running copy of its flavour to show its settings.
constexpr std::string_view reopenName = "dev.quillfen.app.reopen";
constexpr std::string_view releaseID = "dev.quillfen.Quillfen";

std::string flavour() {
    auto bundle = platform::Bundle::main();
    const std::string id = bundle ? bundle->identifier() : std::string();
    return id.empty() ? std::string(releaseID) : id;
}

} // namespace

SettingsWindowHost::SettingsWindowHost(Inputs inputs) : in_(std::move(inputs)) {}

SettingsWindowHost::~SettingsWindowHost() { stop(); }

void SettingsWindowHost::start(platform::NotificationCenter* bus) {
    if (!bus) {
        return;
    }
    // The bus delivers on its own thread; the window belongs to the main one.
    reopenRequests_ = bus->observe(reopenName, [this, alive = std::weak_ptr(lifetime_)](
                                                   const platform::Notification& notification) {
        const auto bundle = notification.userInfo.find("bundle");
        const auto* text = bundle == notification.userInfo.end() ? nullptr : std::get_if<std::string>(&bundle->second);
        if (!text || *text != flavour()) {
            return;
        }
        in_.main.post([this, alive] {
            if (!alive.lock()) {
                return;
            }
            // Without a tray the panel has no other way in.
            if (in_.showPanelWithoutTray && in_.showPanelWithoutTray()) {
                log_.info("a second start opened the status panel: no tray host shows the item");
                return;
            }
            showSettingsSoon();
        });
    });
}

void SettingsWindowHost::stop() {
    // The observation first: once reset, its handler is not running.
    reopenRequests_.reset();
    lifetime_.reset();
    if (iconsConnection_) {
        in_.iconsPublished.disconnect(iconsConnection_);
        iconsConnection_ = 0;
    }
    // The window before the card and look it binds to.
    window_.reset();
    if (shortNameConnection_) {
        in_.integration.changed.disconnect(shortNameConnection_);
        shortNameConnection_ = 0;
    }
    shortNameCard_.reset();
    terminalLook_.reset();
}

bool SettingsWindowHost::handOverReopen(platform::NotificationCenter& bus) {
    const std::string name = flavour();
    const auto owner = bus.nameOwner(name);
    // Only a copy of this user's: another user's name on a shared bus is not ours to ask.
    if (!owner || bus.connectionUid(*owner) != ::getuid()) {
        return false;
    }
    if (!bus.post(reopenName, {{"bundle", name}})) {
        return false;
    }
    platform::Log("Quillfen", "app").info("{} is running: asked it to reopen", name);
    return true;
}

void SettingsWindowHost::showFirstLaunchSettings() {
    auto defaults = settings::AppDefaults::userDefaults();
    // A store it cannot read: the app runs on its defaults and leaves the file alone.
    if (const auto problem = defaults.problem()) {
        log_.error("{}", *problem);
        if (!platform::logCopiesToStderr()) {
            std::fprintf(stderr, "Quillfen: %s\n", problem->c_str());
        }
    }
    if (defaults.boolean(settings::DefaultsKey::settingsShownOnce).value_or(false)) {
        return;
    }
    try {
        defaults.set(settings::DefaultsKey::settingsShownOnce, true);
    } catch (const std::exception& error) {
        // A lock that is not a file, one held too long, a store it cannot read: the
        // window still opens, and opens again next time.
        log_.error("{}: the settings window will open again at the next start", error.what());
        if (!platform::logCopiesToStderr()) {
            std::fprintf(stderr, "Quillfen: %s\n", error.what());
        }
    }
    showSettingsSoon();
}

void SettingsWindowHost::openSettingsPage(std::optional<settingswindow::SettingsSection> section) {
    if (section) {
        auto defaults = settings::AppDefaults::userDefaults();
        settingswindow::storeSection(defaults, *section);
        // Until the setup is complete the terminal page opens on its applications tab.
        if (*section == settingswindow::SettingsSection::terminals &&
            in_.integration.setupStatus() != SetupStatus::ready) {
            defaults.remember(settings::DefaultsKey::terminalTab, "apps");
        }
    }
    in_.hidePanel();
    showSettingsSoon();
}

void SettingsWindowHost::showSettingsSoon() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = std::weak_ptr(lifetime_)] {
            if (alive.lock()) {
                buildWindow();
            }
        },
        Qt::QueuedConnection);
}

void SettingsWindowHost::terminalKeysChanged() {
    // Colour changes reach the terminal look only once the window showing it exists.
    if (window_) {
        terminalLook().reload();
    }
}

std::optional<settingswindow::UpdateChecks> SettingsWindowHost::updateChecks() const {
    auto* updater = in_.updater ? in_.updater() : nullptr;
    if (!updater) {
        return std::nullopt;
    }
    return settingswindow::UpdateChecks{
        .server = in_.updateServer ? in_.updateServer() : std::string(),
        .automatic = [updater] { return updater->automaticallyChecks(); },
        .setAutomatic = [updater](bool on) { updater->setAutomaticallyChecks(on); },
    };
}

void SettingsWindowHost::buildWindow() {
    if (!window_) {
        window_ = std::make_unique<settingswindow::SettingsWindow>(settingswindow::SettingsWindow::Inputs{
            .look = in_.look,
            .popup = &in_.popup,
            .defaults = settings::AppDefaults::userDefaults(),
            .fonts = terminalpane::systemFontsBackend(platform::UserPaths::current()),
            .runtimes = &in_.runtimes,
            .offerSignIn =
                [sandboxOff = in_.paths.variable("QTWEBENGINE_DISABLE_SANDBOX").has_value()](
                    QQmlEngine& engine, runtimespane::RuntimesPaneController& runtimes) {
                    xcodesignin::XcodeSignIn::offer(engine, runtimes, {}, {}, sandboxOff);
                },
            .icons = &in_.iconStore(),
            .preview = makePreviewProject(in_.engine(), in_.paths.temporaryDirectory()),
            .integration = &in_.integration,
            .terminalLook = &terminalLook(),
            .appTypes = &qml_register_types_Quillfen_App,
            .shortNameCard = &shortNameCard(),
            .shortNameView = QUrl(ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("ShortNameCardView.qml"))),
            .updates = updateChecks()});
        // The failure notes' "Report…" asks through the same alert as the menu.
        kit::ProblemReporting::of(window_->engine()).setShowAlert(&ProblemReportAlert::showSoon);
        // The Terminal section takes the fonts and icons the app just published.
        iconsConnection_ = in_.iconsPublished.connect([this] {
            if (window_ && window_->terminal()) {
                window_->terminal()->iconsPublished();
            }
        });
    }
    // What changed outside the app while the window was closed shows when it opens.
    in_.integration.refresh();
    terminalLook().reload();
    window_->open();
    // A window manager may keep the focus where the user was: asked again, as its taskbar would.
    ensureActivated(window_->window());
}

ShortNameCard& SettingsWindowHost::shortNameCard() {
    if (!shortNameCard_) {
        auto* integration = &in_.integration;
        shortNameCard_ = std::make_unique<ShortNameCard>(ShortNameCard::Integration{
            .shortName = [integration] { return integration->shortName(); },
            .checkShortName =
                [integration](const std::string& name, std::function<void(shell::ShortName::Check)> done) {
                    integration->checkShortName(name, std::move(done));
                },
            .applyShortName = [integration](const std::string& name) { integration->applyShortName(name); },
            .shortNameError = [integration] { return integration->shortNameError(); },
            .linked = [integration](const std::string& name) { return integration->shortNameLinked(name); }});
        // A name stored here or by the command-line tool replaces what is being typed.
        shortNameConnection_ = integration->changed.connect(
            [card = shortNameCard_.get(), integration, last = integration->shortName()]() mutable {
                if (integration->shortName() != last) {
                    last = integration->shortName();
                    card->storedNameChanged();
                } else {
                    card->linksChanged();
                }
            });
    }
    return *shortNameCard_;
}

look::TerminalLook& SettingsWindowHost::terminalLook() {
    if (!terminalLook_) {
        look::TerminalLook::Options options;
        options.post = [main = &in_.main](std::function<void()> task) { main->post(std::move(task)); };
        terminalLook_ = std::make_unique<look::TerminalLook>(
            in_.paths,
            [this, alive = std::weak_ptr(lifetime_)] {
                if (alive.lock()) {
                    in_.notifyShells();
                }
            },
            std::move(options));
    }
    return *terminalLook_;
}

} // namespace quillfen::app

// The app's side of the settings window: opening it on a page, the first launch, the
// reopen from a second start, and the app look that the window and the channel share.
#include "QuillfenApp/AppDelegate.hpp"
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"
#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QMetaObject>

#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/Kit/ProblemReporting.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenApp/SettingsWindowHost/PreviewProject.hpp"
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusAndUpdates.hpp"
#include "QuillfenApp/Settings/SettingsWindow.hpp"
#include "QuillfenApp/SettingsWindowHost/ShortNameCard.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/Notifications.hpp"

#include <cstdio>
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

bool AppDelegate::handOverReopen(platform::NotificationCenter& bus) {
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

bool AppDelegate::handOverReopen() {
    handedReopen_ = bus_ && handOverReopen(*bus_);
    return handedReopen_;
}

void AppDelegate::observeReopen() {
    if (!bus_) {
        return;
    }
    // The bus delivers on its own thread; the window belongs to the main one.
    reopenRequests_ = bus_->observe(reopenName, [this, main = main_.get(), alive = std::weak_ptr(lifetime_)](
                                                    const platform::Notification& notification) {
        const auto bundle = notification.userInfo.find("bundle");
        const auto* text = bundle == notification.userInfo.end() ? nullptr : std::get_if<std::string>(&bundle->second);
        if (!text || *text != flavour()) {
            return;
        }
        main->post([this, alive] {
            if (alive.lock()) {
                showSettingsSoon();
            }
        });
    });
}

void AppDelegate::showFirstLaunchSettings() {
    auto defaults = settings::AppDefaults::userDefaults();
    // A store it cannot read: the app runs on its defaults and leaves the file alone.
    if (const auto problem = defaults.problem()) {
        log_.error("{}", *problem);
        std::fprintf(stderr, "Quillfen: %s\n", problem->c_str());
    }
    if (defaults.boolean(settings::DefaultsKey::settingsShownOnce).value_or(false)) {
        return;
    }
    try {
        defaults.set(settings::DefaultsKey::settingsShownOnce, true);
    } catch (const std::exception& error) {
        // A lock that is not a file, one held too long, a store it cannot read: the
        // window still opens, and opens again next time.
        log_.error("the settings window will open again at the next start: {}", error.what());
        std::fprintf(stderr, "Quillfen: %s\n", error.what());
    }
    showSettingsSoon();
}

void AppDelegate::openSettingsPage(std::optional<settingswindow::SettingsSection> section) {
    if (section) {
        auto defaults = settings::AppDefaults::userDefaults();
        settingswindow::storeSection(defaults, *section);
        // Until the setup is complete the terminal page opens on its applications tab.
        if (*section == settingswindow::SettingsSection::terminals &&
            integration_->setupStatus() != SetupStatus::ready) {
            defaults.remember(settings::DefaultsKey::terminalTab, "apps");
        }
    }
    statusAndUpdates_->hideStatusPanel();
    showSettingsSoon();
}

void AppDelegate::showSettingsSoon() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = std::weak_ptr(lifetime_)] {
            if (alive.lock()) {
                buildSettingsWindow();
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::buildSettingsWindow() {
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<settingswindow::SettingsWindow>(settingswindow::SettingsWindow::Inputs{
            .look = *appLook_,
            .popup = popupSettings_.get(),
            .defaults = settings::AppDefaults::userDefaults(),
            .fonts = terminalpane::systemFontsBackend(platform::UserPaths::current()),
            .runtimes = runtimes_.get(),
            .offerSignIn =
                [sandboxOff = paths_.variable("QTWEBENGINE_DISABLE_SANDBOX").has_value()](
                    QQmlEngine& engine, runtimespane::RuntimesPaneController& runtimes) {
                    xcodesignin::XcodeSignIn::offer(engine, runtimes, {}, {}, sandboxOff);
                },
            .icons = &iconStore(),
            .preview = makePreviewProject(engine_.get(), paths_.temporaryDirectory()),
            .integration = integration_.get(),
            .terminalLook = &terminalLook(),
            .appTypes = &qml_register_types_Quillfen_App,
            .shortNameCard = &shortNameCard(),
            .shortNameView = QUrl(ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("ShortNameCardView.qml")))});
        // The failure notes' "Report…" asks through the same alert as the menu.
        kit::ProblemReporting::of(settingsWindow_->engine()).setShowAlert(&ProblemReportAlert::showSoon);
        // The Terminal section takes the fonts and icons the app just published.
        iconsPublished.connect([this] {
            if (settingsWindow_ && settingsWindow_->terminal()) {
                settingsWindow_->terminal()->iconsPublished();
            }
        });
    }
    // What changed outside the app while the window was closed shows when it opens.
    integration_->refresh();
    terminalLook().reload();
    settingsWindow_->open();
    // A window manager may keep the focus where the user was: asked again, as its taskbar would.
    ensureActivated(settingsWindow_->window());
}

ShortNameCard& AppDelegate::shortNameCard() {
    if (!shortNameCard_) {
        auto* integration = integration_.get();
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

look::TerminalLook& AppDelegate::terminalLook() {
    if (!terminalLook_) {
        look::TerminalLook::Options options;
        options.post = [main = main_.get()](std::function<void()> task) { main->post(std::move(task)); };
        terminalLook_ = std::make_unique<look::TerminalLook>(
            paths_, [this, alive = std::weak_ptr(lifetime_)] {
                if (alive.lock()) {
                    notifyShells();
                }
            },
            std::move(options));
    }
    return *terminalLook_;
}

ui::IconStore& AppDelegate::iconStore() {
    if (!iconStore_) {
        iconStore_ = std::make_unique<ui::IconStore>(ui::IconStore::defaultFolder(paths_));
    }
    return *iconStore_;
}

void AppDelegate::reloadAppLook() {
    auto& store = appLook_->store();
    const auto mode = store.appearance();
    const auto colors = store.themeChoice();
    const auto custom = store.customColors();
    appLook_->loading = true;
    appLook_->apply(mode, colors, custom);
    appLook_->loading = false;
}

} // namespace quillfen::app

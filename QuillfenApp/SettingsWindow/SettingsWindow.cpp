#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/PopupPane/PopupPaneController.hpp"
#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "QuillfenUI/Qt/ScreenFit.hpp"
#include "platform/Desktop/Appearance.hpp"
#include "platform/Desktop/Log.hpp"

void qml_register_types_Quillfen_Kit();
void qml_register_types_Quillfen_PopupPane();
void qml_register_types_Quillfen_SettingsWindow();
void qml_register_types_Quillfen_TerminalPane();
void qml_register_types_Quillfen_RuntimesPane();

namespace quillfen::settingswindow {

namespace {

// Makes a section's parts in slices between the event loop's turns: long enough that a
// page fills in about as fast as made at once, short enough that the keys, the pointer
// and the frames in between are not held up. (The window's own controller gives the
// work a few milliseconds a frame, which draws out a page over half a second.) Held while
// a window being shown waits for its first frame, which then comes without the page; the
// page it opens on is made right after that frame, at once: in slices it took several
// times as long on a busy machine, and nobody has typed into the window yet.
class SlicedIncubation final : public QObject, public QQmlIncubationController {
public:
    static constexpr int sliceMilliseconds = 20;

    void hold(bool held) {
        held_ = held;
        rush_ = !held;
        if (held_ && timer_ != 0) {
            killTimer(timer_);
            timer_ = 0;
        }
        incubatingObjectCountChanged(incubatingObjectCount());
    }

protected:
    void incubatingObjectCountChanged(int count) override {
        if (count > 0 && timer_ == 0 && !held_) {
            timer_ = startTimer(0);
        }
    }
    void timerEvent(QTimerEvent*) override {
        do {
            incubateFor(sliceMilliseconds);
        } while (rush_ && incubatingObjectCount() > 0);
        rush_ = false;
        if (incubatingObjectCount() == 0) {
            killTimer(timer_);
            timer_ = 0;
        }
    }

private:
    int timer_ = 0;
    bool held_ = false;
    bool rush_ = false;
};

} // namespace

struct SettingsWindow::Parts {
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    // After the engine, so it is gone first.
    SlicedIncubation incubation;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<SettingsController> controller;
    std::unique_ptr<terminalpane::TerminalPaneController> terminal;
    std::unique_ptr<runtimespane::RuntimesPaneController> runtimes;
    std::unique_ptr<popuppane::PopupPaneController> popupPane;
    QQuickItem* root = nullptr;
    look::TerminalLook* terminalLook = nullptr;
    platform::ChangeSignal<look::TerminalLook::Field>::Id terminalColors = 0;
    std::unique_ptr<platform::AppearanceWatch> watch;
    std::unique_ptr<QSocketNotifier> watchNotifier;
    bool shownBefore = false;
    QMetaObject::Connection released;
    QMetaObject::Connection framed;
    // Where the window's frame is kept between runs, written a moment after it moves or
    // is resized, and when it closes.
    std::optional<platform::Defaults> defaults;
    QTimer frameSave;
};

namespace {

constexpr std::string_view frameKey = "windowFrame QuillfenSettings";

std::optional<QRect> storedFrame(const platform::Defaults& defaults) {
    const auto stored = defaults.object(frameKey);
    if (!stored || !stored->is_array() || stored->size() != 4) {
        return std::nullopt;
    }
    for (const auto& value : *stored) {
        if (!value.is_number_integer()) {
            return std::nullopt;
        }
    }
    const QRect frame((*stored)[0].get<int>(), (*stored)[1].get<int>(), (*stored)[2].get<int>(), (*stored)[3].get<int>());
    return frame.isValid() ? std::optional(frame) : std::nullopt;
}

void storeFrame(platform::Defaults& defaults, const QRect& frame) {
    defaults.remember(frameKey, nlohmann::json::array({frame.x(), frame.y(), frame.width(), frame.height()}));
}

} // namespace

SettingsWindow::SettingsWindow(Inputs inputs) : parts_(std::make_unique<Parts>()) {
    // Before anything reads the stored section.
    migrateStoredSection(inputs.defaults);
    parts_->defaults = inputs.defaults;
    parts_->terminalLook = inputs.terminalLook;
    ui::useQmlModule(*parts_->engine, &qml_register_types_Quillfen_Kit);
    ui::useQmlModule(*parts_->engine, &qml_register_types_Quillfen_PopupPane);
    ui::useQmlModule(*parts_->engine, &qml_register_types_Quillfen_RuntimesPane);
    ui::useQmlModule(*parts_->engine, &qml_register_types_Quillfen_SettingsWindow);
    ui::useQmlModule(*parts_->engine, &qml_register_types_Quillfen_TerminalPane);
    if (inputs.appTypes) {
        ui::useQmlModule(*parts_->engine, inputs.appTypes);
    }
    // The Popup section's preview is the popup's own view.
    ui::registerPopupViews(*parts_->engine, inputs.icons);
    parts_->engine->setIncubationController(&parts_->incubation);
    kit::symbols::servePopupViews();
    auto& environment = kit::KitEnvironment::of(*parts_->engine);
    environment.followDesktopMotion();
    parts_->controller = std::make_unique<SettingsController>(inputs.look, inputs.defaults, inputs.popup, *environment.palette());
    parts_->controller->setUpdates(std::move(inputs.updates));
    if (inputs.desktopDark) {
        parts_->controller->setMacOSDark(*inputs.desktopDark);
    } else {
        parts_->controller->setMacOSDark(platform::desktopPrefersDark());
        // The desktop flips between light and dark while the window lives.
        parts_->watch = platform::AppearanceWatch::open();
        if (parts_->watch) {
            parts_->watchNotifier = std::make_unique<QSocketNotifier>(parts_->watch->fd(), QSocketNotifier::Read);
            QObject::connect(parts_->watchNotifier.get(), &QSocketNotifier::activated, [this] {
                if (auto dark = parts_->watch->process()) {
                    parts_->controller->setMacOSDark(*dark);
                }
            });
        }
    }

    if (inputs.popup) {
        parts_->popupPane =
            std::make_unique<popuppane::PopupPaneController>(*inputs.popup, inputs.icons, std::move(inputs.preview));
        parts_->popupPane->setMacOSDark(parts_->controller->macOSDark());
        QObject::connect(parts_->controller.get(), &SettingsController::lookChanged, parts_->popupPane.get(),
                         [this] { parts_->popupPane->setMacOSDark(parts_->controller->macOSDark()); });
        if (auto* look = inputs.terminalLook) {
            // The mock terminal wears the terminal look's colours while they are in use.
            auto paint = [pane = parts_->popupPane.get(), look] {
                pane->setTerminalColors(look->colorsInUse()
                                            ? std::optional(terminallook::TerminalColors::make(look->colors()))
                                            : std::nullopt);
            };
            paint();
            parts_->terminalColors = look->changed.connect([paint](look::TerminalLook::Field field) {
                if (field == look::TerminalLook::Field::colors || field == look::TerminalLook::Field::colorsInUse) {
                    paint();
                }
            });
        }
    }

    QQmlComponent component(parts_->engine.get(), ui::qmlModuleFile(QStringLiteral("Quillfen/SettingsWindow"),
                                                                     QStringLiteral("SettingsRoot.qml")));
    if (inputs.fonts) {
        parts_->terminal = std::make_unique<terminalpane::TerminalPaneController>(
            inputs.defaults, inputs.fonts, inputs.integration, inputs.terminalLook);
        parts_->terminal->setShortNameCard(inputs.shortNameCard, inputs.shortNameView);
        parts_->controller->setTerminal(parts_->terminal.get());
    }
    if (inputs.runtimes) {
        parts_->runtimes = std::make_unique<runtimespane::RuntimesPaneController>(*inputs.runtimes, inputs.defaults,
                                                                                 platform::UserPaths::current());
        if (inputs.offerSignIn) {
            inputs.offerSignIn(*parts_->engine, *parts_->runtimes);
        }
    }
    QObject* made = component.createWithInitialProperties(
        {{"settings", QVariant::fromValue<QObject*>(parts_->controller.get())},
         {"terminal", QVariant::fromValue<QObject*>(parts_->terminal.get())},
         {"runtimes", QVariant::fromValue<QObject*>(parts_->runtimes.get())},
         {"popupPane", QVariant::fromValue<QObject*>(parts_->popupPane.get())}});
    parts_->root = qobject_cast<QQuickItem*>(made);
    if (!parts_->root) {
        platform::Log("Quillfen", "settings").error("the settings window can't be made: {}",
                                                    component.errorString().toStdString());
        delete made;
    } else {
        parts_->root->setParentItem(parts_->window->contentItem());
        parts_->root->setParent(parts_->window.get());
        auto* content = parts_->window->contentItem();
        auto fit = [root = parts_->root, content] { root->setSize(content->size()); };
        QObject::connect(content, &QQuickItem::widthChanged, parts_->root, fit);
        QObject::connect(content, &QQuickItem::heightChanged, parts_->root, fit);
    }
    auto& window = *parts_->window;
    window.setTitle(QString::fromUtf8(title));
    window.setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                    Qt::WindowMaximizeButtonHint);
    window.setMinimumSize({760, 600});
    window.resize(940, 860);
    window.setColor(parts_->controller->dark() ? QColor("#0B0B10") : QColor("#F5F5F7"));
    QObject::connect(parts_->controller.get(), &SettingsController::lookChanged, &window, [this] {
        parts_->window->setColor(kit::KitEnvironment::of(*parts_->engine).palette()->paper());
    });
    window.setColor(environment.palette()->paper());
    // Closed, the window keeps its views but gives back what drawing them held.
    parts_->released = QObject::connect(&window, &QWindow::visibleChanged, &window, [this, &window](bool visible) {
        if (!visible) {
            saveFrame();
            parts_->incubation.hold(false);
            window.releaseResources();
        }
    });
    parts_->frameSave.setSingleShot(true);
    parts_->frameSave.setInterval(500);
    QObject::connect(&parts_->frameSave, &QTimer::timeout, &window, [this] { saveFrame(); });
    for (auto change : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged}) {
        QObject::connect(&window, change, &parts_->frameSave, [this] {
            if (parts_->shownBefore && parts_->window->isVisible()) {
                parts_->frameSave.start();
            }
        });
    }
}

void SettingsWindow::saveFrame() {
    parts_->frameSave.stop();
    if (parts_->shownBefore && parts_->defaults) {
        storeFrame(*parts_->defaults, parts_->window->geometry());
    }
}

SettingsWindow::~SettingsWindow() {
    if (parts_->window->isVisible()) {
        saveFrame();
    }
    QObject::disconnect(parts_->released);
    QObject::disconnect(parts_->framed);
    if (parts_->terminalColors) {
        parts_->terminalLook->changed.disconnect(parts_->terminalColors);
    }
    parts_->watchNotifier.reset();
    parts_->window.reset();

    // After the views that bind to them.
    parts_->runtimes.reset();
    parts_->popupPane.reset();
}

void SettingsWindow::open(std::optional<SettingsSection> section) {
    if (section) {
        parts_->controller->setSection(QString::fromUtf8(rawValue(*section).data(),
                                                         static_cast<qsizetype>(rawValue(*section).size())));
    } else {
        parts_->controller->reloadSection();
    }
    auto& window = *parts_->window;
    if (auto* screen = window.screen(); screen && !parts_->shownBefore) {
        // Centred, unless a frame kept from an earlier run replaces it; the fit below
        // brings either inside the screen.
        if (const auto frame = parts_->defaults ? storedFrame(*parts_->defaults) : std::nullopt) {
            window.setGeometry(*frame);
        } else {
            const QRect visible = ui::freeArea(*screen);
            window.setPosition(visible.x() + (visible.width() - window.width()) / 2,
                               visible.y() + (visible.height() - window.height()) / 2);
        }
        parts_->shownBefore = true;
    }
    // Every time, also when it is shown already: the screen may have changed under it.
    ui::fitOnScreen(window);
    if (!window.isVisible()) {
        // The first frame shows the window's bars and the section's title; its parts are
        // made after it.
        parts_->incubation.hold(true);
        // Its title bar counts once the window manager has framed it, at its first frame.
        QObject::disconnect(parts_->framed);
        parts_->framed = QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this, unframed = window.frameMargins(), size = window.size()] {
                QObject::disconnect(parts_->framed);
                parts_->incubation.hold(false);
                // Not when it was resized meanwhile: that size was asked for. Asked of the
                // server, since the resize's event may still wait behind this first frame.
                if (parts_->window->frameMargins() != unframed && ui::shownGeometry(*parts_->window).size() == size) {
                    ui::fitOnScreen(*parts_->window);
                }
            },
            Qt::QueuedConnection);
    }
    window.show();
    // Asking for the focus also raises it, through the window manager.
    window.requestActivate();
}

void SettingsWindow::close() { parts_->window->close(); }
bool SettingsWindow::isVisible() const { return parts_->window->isVisible(); }
QQuickWindow& SettingsWindow::window() { return *parts_->window; }
QQuickItem* SettingsWindow::root() const { return parts_->root; }
SettingsController& SettingsWindow::controller() { return *parts_->controller; }
terminalpane::TerminalPaneController* SettingsWindow::terminal() { return parts_->terminal.get(); }
popuppane::PopupPaneController* SettingsWindow::popupPane() { return parts_->popupPane.get(); }
QQmlEngine& SettingsWindow::engine() { return *parts_->engine; }

bool SettingsWindow::makingParts(const QQuickItem& item) {
    // Loader.Loading
    constexpr int loading = 2;
    if (item.inherits("QQuickLoader") && item.property("status").toInt() == loading) {
        return true;
    }
    const auto children = item.childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem* child) { return makingParts(*child); });
}

bool SettingsWindow::makingParts() {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](QWindow* window) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        return quick && makingParts(*quick->contentItem());
    });
}

} // namespace quillfen::settingswindow

#include "QuillfenUI/Qt/PopupWindowController.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "QuillfenUI/Qt/ScreenFit.hpp"

namespace quillfen::ui {
namespace {

std::optional<PopupMenuAction> menuAction(const QString& name) {
    static const std::pair<const char*, PopupMenuAction> names[] = {
        {"toggleDetails", PopupMenuAction::toggleDetails},
        {"toggleHints", PopupMenuAction::toggleHints},
        {"toggleDescriptions", PopupMenuAction::toggleDescriptions},
        {"resetSize", PopupMenuAction::resetSize},
        {"openSettings", PopupMenuAction::openSettings},
    };
    for (const auto& [text, action] : names) {
        if (name == QLatin1String(text)) {
            return action;
        }
    }
    return std::nullopt;
}

// Rows of every kind, with descriptions, matched characters and a danger mark: each part of
// a row's views is made and drawn once.
std::vector<completion::Suggestion> sampleRows() {
    using completion::SuggestionKind;
    std::vector<completion::Suggestion> rows;
    const SuggestionKind kinds[] = {SuggestionKind::subcommand, SuggestionKind::option,  SuggestionKind::arg,
                                    SuggestionKind::special,    SuggestionKind::shortcut, SuggestionKind::mixin,
                                    SuggestionKind::file,       SuggestionKind::folder,   SuggestionKind::auto_,
                                    SuggestionKind::script};
    for (const auto kind : kinds) {
        completion::Suggestion row;
        row.id = static_cast<std::int64_t>(rows.size()) + 1;
        row.kind = kind;
        row.displayName = rows.size() % 2 ? "--Sample-Row_" + std::to_string(rows.size()) : "sample.row/" + std::to_string(rows.size());
        row.highlights = {0, 1};
        row.description = "The quick brown fox jumps over the lazy dog (0-9).";
        row.isDangerous = kind == SuggestionKind::special;
        rows.push_back(std::move(row));
    }
    return rows;
}

Rect rectFrom(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

} // namespace

void PopupMenuActions::perform(const QString& action) {
    if (auto known = menuAction(action); known && onAction) {
        onAction(*known);
    }
}

QRect menuFrame(QPoint pointer, QSize size, const QRect& area) {
    QRect frame(pointer, size);
    if (frame.right() > area.right()) {
        frame.moveRight(pointer.x() - 1);
    }
    if (frame.bottom() > area.bottom()) {
        frame.moveBottom(pointer.y() - 1);
    }
    return fitRect(frame, area);
}

void PopupMenuActions::showMenuWindow(QWindow* window, QPoint pointer) {
    if (!window) {
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        window->setGeometry(menuFrame(pointer, window->size(), freeArea(*screen)));
    }
    // Once: a filter installed again only moves to the front.
    window->installEventFilter(this);
    window->show();
    // Above the popup, which raises itself at every show: neither window has a window
    // manager to stack it. Offscreen windows do not stack.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window->raise();
    }
}

bool PopupMenuActions::eventFilter(QObject* watched, QEvent* event) {
    // The menu's window holds the pointer while it is open, so presses elsewhere come here.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* window = qobject_cast<QWindow*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        if (window && !QRectF(QPointF(), window->size()).contains(press->position())) {
            window->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::vector<ScreenArea> desktopScreens() {
    double bottom = FloatingPanel::mainScreenBottom();
    std::vector<ScreenArea> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
        areas.push_back({fromTopLeft(rectFrom(screen->geometry()), bottom),
                         fromTopLeft(rectFrom(screen->availableGeometry()), bottom)});
    }
    return areas;
}

size_t desktopMainScreen() {
    auto screens = QGuiApplication::screens();
    auto index = screens.indexOf(QGuiApplication::primaryScreen());
    return index < 0 ? 0 : static_cast<size_t>(index);
}

PopupWindowController::PopupWindowController(PopupSettings& settings, std::function<void()> openSettings,
                                             PopupWindowEnvironment environment)
    : settings_(settings), openSettings_(std::move(openSettings)), environment_(std::move(environment)),
      engine_(std::make_unique<QQmlEngine>()), panel_(std::make_unique<CompletionPanel>()) {
    state_.setStyle(settings_.style());
    state_.setIconStore(environment_.icons);
    if (environment_.measurer) {
        state_.setMeasurer(environment_.measurer);
    }
    if (environment_.systemPrefersDark) {
        state_.setSystemPrefersDark(environment_.systemPrefersDark());
    }
    state_.setOnResize([this](const ResizePhase& phase) { resize(phase); });
    actions_.onAction = [this](PopupMenuAction action) { perform(action); };
    model_.suggestionsChanged.connect([this] { state_.setSuggestions(model_.suggestions()); });
    model_.selectedChanged.connect([this] { state_.setSelected(model_.selected()); });
    styleConnection_ = settings_.styleChanged.connect([this] {
        state_.setStyle(settings_.style());
        panel_->setBackdrop(state_.backgroundColor());
    });
    panel_->setBackdrop(state_.backgroundColor());

    registerPopupViews(*engine_, environment_.icons);
    QQmlComponent component(engine_.get(), qmlModuleFile(QStringLiteral("Quillfen/UI/Qt"), QStringLiteral("PanelContent.qml")));
    QObject* made = component.createWithInitialProperties(
        {{"popup", QVariant::fromValue<QObject*>(&state_)},
         {"actions", QVariant::fromValue<QObject*>(&actions_)},
         {"backdropFilled", FloatingPanel::backdropFills()}});
    content_ = qobject_cast<QQuickItem*>(made);
    if (!content_) {
        delete made;
        throw std::runtime_error("the popup's views did not load: " + component.errorString().toStdString());
    }
    content_->setParentItem(panel_->contentItem());
    content_->setParent(panel_.get());
    // Before each frame's scene is read, on the main thread with every renderer.
    QObject::connect(panel_.get(), &QQuickWindow::afterAnimating, content_, [this] { catchUpFade(); });
    // The scene is read while the main thread waits (afterSynchronizing) and shown some time
    // after (frameSwapped), on the render thread where there is one.
    QObject::connect(panel_.get(), &QQuickWindow::afterSynchronizing, content_, [this] { synced_ = changes_.load(); },
                     Qt::DirectConnection);
    QObject::connect(panel_.get(), &QQuickWindow::frameSwapped, content_, [this] {
        const std::uint64_t synced = synced_;
        QMetaObject::invokeMethod(panel_.get(), [this, synced] { frameShown(synced); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    auto fit = [this] { content_->setSize(panel_->size()); };
    QObject::connect(panel_.get(), &QWindow::widthChanged, content_, fit);
    QObject::connect(panel_.get(), &QWindow::heightChanged, content_, fit);
}

PopupWindowController::~PopupWindowController() {
    settings_.styleChanged.disconnect(styleConnection_);
    // The views go before the state they bind to.
    panel_.reset();
}

std::vector<ScreenArea> PopupWindowController::screens() const {
    return environment_.screens ? environment_.screens() : desktopScreens();
}

size_t PopupWindowController::mainScreen() const {
    return environment_.mainScreen ? environment_.mainScreen() : desktopMainScreen();
}

void PopupWindowController::show(std::vector<completion::Suggestion> suggestions, std::int64_t selected,
                                 int queryLength, std::optional<int> windowLevel, const Rect& caret) {
    size_t count = suggestions.size();
    PopupPlacement placement = placePopup(settings_.style(),
                                          {.suggestionCount = count, .queryLength = queryLength,
                                           .windowLevel = windowLevel, .caret = caret},
                                          screens(), mainScreen());
    // A popup that grows takes its size before its rows: the rows woken for the longer list
    // are then in view as they wake, and stay. One that shrinks takes it after, once the rows
    // it drops rest.
    const bool visible = panel_->isVisible();
    // A new height inside the window as it is: the window keeps its size and shows only the
    // popup's part of it.
    const bool cuts = visible && !pendingFrame_ && panel_->canCutTo(placement.frame);
    const bool grows = visible && placement.frame.height > (cuts ? panel_->frame().height : content_->height());
    if (grows) {
        cuts ? cutTo(placement.frame, true) : moveWithItsFrame(placement.frame);
    }
    model_.setSuggestions(std::move(suggestions));
    model_.setSelected(selected);
    panel_->setLevel(placement.level);
    if (visible) {
        stopFade();
        content_->setOpacity(1);
        if (!grows) {
            cuts ? cutTo(placement.frame, false) : moveWithItsFrame(placement.frame);
        }
        panel_->showWithoutActivating();
        drawNow();
        return;
    }
    pendingFrame_.reset();
    pendingCut_.reset();
    takeFrame(placement.frame);
    // The content fades rather than the window: every platform and renderer can do that.
    bool fade = !(environment_.reducesMotion && environment_.reducesMotion());
    content_->setOpacity(fade ? 0 : 1);
    panel_->showWithoutActivating();
    if (fade) {
        fade_ = new QPropertyAnimation(content_, "opacity", content_);
        fade_->setDuration(100);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start(QAbstractAnimation::DeleteWhenStopped);
        fadeClock_.start();
    }
}

// The animation's clock ticks with the application's timer, which runs apart from the
// window's frames: a frame drawn between two ticks would show the fade as it was at the
// last tick, the first one of all as clear as at its start. Each frame shows the fade as
// far as it has come by then.
void PopupWindowController::catchUpFade() {
    if (!fade_ || fade_->state() != QAbstractAnimation::Running) {
        return;
    }
    // Whole milliseconds, rounded up: a frame after the show is never drawn clear.
    const qint64 reached = std::min<qint64>((fadeClock_.nsecsElapsed() + 999'999) / 1'000'000, fade_->duration());
    if (reached > fade_->currentTime()) {
        fade_->setCurrentTime(static_cast<int>(reached));
    }
}

void PopupWindowController::stopFade() {
    if (fade_) {
        fade_->stop(); // deletes it
    }
}

// A window asks for its next frame through a timer that leaves the event loop a few
// milliseconds for other events first. The popup answers a keystroke: its frame is drawn
// as soon as the events already queued are handled.
void PopupWindowController::drawNow() {
    if (panel_->isExposed()) {
        QCoreApplication::postEvent(panel_.get(), new QEvent(QEvent::UpdateRequest));
    }
}

// Moved, resized or re-filled while on screen: the window would show its last picture at
// its new place until the next frame. The content is laid out at the new size and drawn
// where the window is; the window takes its new frame once that picture is on screen.
void PopupWindowController::moveWithItsFrame(const Rect& frame) {
    pendingCut_.reset();
    if (!panel_->isExposed()) {
        // No frame will come.
        pendingFrame_.reset();
        takeFrame(frame);
        return;
    }
    ++changes_;
    pendingFrame_ = frame;
    // Drawn where the window shows, cut or whole, until it takes the frame.
    content_->setPosition(QPointF(0, panel_->cutOffset()));
    content_->setSize(QSizeF(frame.width, frame.height));
    panel_->update();
}

// The content goes to the frame's part of the window at once. The window shows the part
// before the frame is drawn where the popup grows (the X server fills what it adds with the
// backdrop), and after it where it shrinks, so that the old rows are never shown cut.
void PopupWindowController::cutTo(const Rect& frame, bool grows) {
    const double offset = panel_->windowFrame().maxY() - frame.maxY();
    content_->setPosition(QPointF(0, offset));
    content_->setSize(QSizeF(frame.width, frame.height));
    pendingCut_.reset();
    if (grows || !panel_->isExposed()) {
        panel_->cutTo(frame);
    } else if (frame != panel_->frame()) {
        ++changes_;
        pendingCut_ = frame;
    }
    panel_->update();
}

void PopupWindowController::takeFrame(const Rect& frame) {
    panel_->setFrame(frame);
    content_->setPosition(QPointF(0, 0));
    content_->setSize(QSizeF(frame.width, frame.height));
}

void PopupWindowController::frameShown(std::uint64_t synced) {
    if (synced != changes_.load()) {
        return;
    }
    if (pendingCut_) {
        const Rect frame = *pendingCut_;
        pendingCut_.reset();
        panel_->cutTo(frame);
    }
    if (!pendingFrame_) {
        return;
    }
    const Rect frame = *pendingFrame_;
    pendingFrame_.reset();
    if (frame != panel_->frame() || frame != panel_->windowFrame()) {
        takeFrame(frame);
    }
}

bool PopupWindowController::drawAhead() {
    // The backend named in the environment wins over the graphics API asked for in code.
    const bool software = QQuickWindow::sceneGraphBackend() == QLatin1String("software") ||
                          QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
    if (panel_->isVisible() || !software) {
        return false;
    }
    auto rows = sampleRows();
    const Size size = settings_.style().panelSize(rows.size());
    model_.setSuggestions(std::move(rows));
    model_.setSelected(0);
    content_->setOpacity(1);
    content_->setPosition(QPointF(0, 0));
    panel_->resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    const bool drawn = !panel_->grabWindow().isNull();
    model_.setSuggestions({});
    return drawn;
}

void PopupWindowController::hide() {
    pendingFrame_.reset();
    pendingCut_.reset();
    stopFade();
    panel_->hide();
}

bool PopupWindowController::isVisible() const { return panel_->isVisible(); }

void PopupWindowController::resize(const ResizePhase& phase) {
    settings_.resize(phase, settings_.style().visibleRows(model_.suggestions().size()));
    if (std::holds_alternative<ResizeBegan>(phase)) {
        resizeFrame_ = panel_->frame();
    } else if (std::holds_alternative<ResizeChanged>(phase)) {
        relayout();
    } else {
        resizeFrame_.reset();
    }
}

void PopupWindowController::perform(PopupMenuAction action) {
    switch (action) {
    case PopupMenuAction::toggleDetails:
        settings_.editStyle([](PopupStyle& s) { s.showDetails = !s.showDetails; });
        break;
    case PopupMenuAction::toggleHints:
        settings_.editStyle([](PopupStyle& s) { s.showHints = !s.showHints; });
        break;
    case PopupMenuAction::toggleDescriptions:
        settings_.editStyle([](PopupStyle& s) { s.showDescriptions = !s.showDescriptions; });
        break;
    case PopupMenuAction::resetSize:
        settings_.editStyle([](PopupStyle& s) { s.width = PopupStyle{}.width; });
        settings_.editStyle([](PopupStyle& s) { s.maxVisibleRows = PopupStyle{}.maxVisibleRows; });
        break;
    case PopupMenuAction::openSettings:
        if (openSettings_) {
            openSettings_();
        }
        return;
    }
    relayout();
}

void PopupWindowController::relayout() {
    if (!panel_->isVisible()) {
        return;
    }
    Rect base = resizeFrame_ ? *resizeFrame_ : pendingFrame_.value_or(pendingCut_.value_or(panel_->frame()));
    pendingFrame_.reset();
    pendingCut_.reset();
    takeFrame(keepingTopLeft(Rect{base.minX(), base.maxY(), 0, 0}, settings_.style().panelSize(model_.suggestions().size())));
}

} // namespace quillfen::ui

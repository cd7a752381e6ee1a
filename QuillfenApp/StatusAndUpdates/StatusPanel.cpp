#include "QuillfenApp/StatusAndUpdates/StatusPanel.hpp"

#include "QuillfenApp/StatusAndUpdates/AppWindow.hpp"
#include "QuillfenApp/Kit/KitEnvironment.hpp"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace quillfen::app {

namespace {

constexpr int gap = 6;
constexpr int margin = 8;
constexpr auto toggleGrace = std::chrono::milliseconds(400);

// Every action but quit and the integration's own switches hides the panel first.
StatusPanelActions hidingFirst(StatusPanelActions actions, StatusPanelController* panel) {
    auto first = [panel](auto action) {
        return [panel, action = std::move(action)](auto&&... args) {
            panel->hide();
            if (action) {
                action(std::forward<decltype(args)>(args)...);
            }
        };
    };
    actions.openSettings = first(std::move(actions.openSettings));
    actions.allowAccessibility = first(std::move(actions.allowAccessibility));
    actions.reportProblem = first(std::move(actions.reportProblem));
    actions.dismiss = [panel] { panel->hide(); };
    return actions;
}

} // namespace

QRect StatusPanelController::place(QPoint anchor, QRect visible, int height) {
    height = std::max(height, 1);
    int x = anchor.x() - width / 2;
    if (x <= visible.left() + margin) {
        x = visible.left() + margin;
    }
    // The right-hand limit last, so it wins on a very narrow screen.
    x = std::min(x, visible.right() + 1 - width - margin);
    int top = std::max(visible.top(), anchor.y()) + gap;
    if (top + height > visible.bottom() + 1) {
        const int above = std::min(anchor.y(), visible.bottom() + 1) - gap - height;
        top = std::max(above, visible.top());
    }
    return {x, top, width, height};
}

StatusPanelController::StatusPanelController(StatusPanelActions actions, std::function<void()> refresh)
    : refresh_(std::move(refresh)), model_(std::make_unique<StatusPanelModel>(hidingFirst(std::move(actions), this))) {}

// Made at the first showing: an app whose panel nobody opens keeps no QML engine.
bool StatusPanelController::makeWindow() {
    if (window_ || engine_) {
        return window_ != nullptr;
    }
    engine_ = std::make_unique<QQmlEngine>();
    window_ = makeAppWindow(*engine_, QStringLiteral("StatusPanel.qml"), model_.get(), palette_);
    if (!window_) {
        return false;
    }
    QObject::connect(window_, &QQuickWindow::heightChanged, window_, [this] { fit(); });
    QObject::connect(window_, &QQuickWindow::activeChanged, window_, [this] {
        if (window_->isActive()) {
            activeSinceShown_ = true;
        } else {
            focusLost();
        }
    });
    QObject::connect(window_, &QWindow::visibleChanged, window_, [this](bool shown) {
        if (!shown) {
            placed_ = {};
        }
    });
    return true;
}

StatusPanelController::~StatusPanelController() { delete window_; }

void StatusPanelController::setPalette(const kit::Palette& palette) {
    palette_ = palette;
    if (engine_) {
        kit::KitEnvironment::of(*engine_).palette()->setPalette(palette);
    }
}

bool StatusPanelController::visible() const { return window_ && window_->isVisible(); }

void StatusPanelController::toggle(QPoint anchor) {
    if (visible()) {
        hide();
        return;
    }
    if (std::chrono::steady_clock::now() - focusLostAt_ < toggleGrace) {
        return;
    }
    show(anchor);
}

void StatusPanelController::show(QPoint anchor) {
    if (visible() || !makeWindow()) {
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    if (refresh_) {
        refresh_();
    }
    anchor_ = anchor;
    area_ = screen->availableGeometry();
    placed_ = place(anchor_, area_, window_->height());
    activeSinceShown_ = false;
    window_->setGeometry(placed_);
    window_->show();
    fit();
    window_->raise();
    window_->requestActivate();
}

void StatusPanelController::hide() {
    if (visible()) {
        // Hiding takes the focus away too: that is no click elsewhere.
        hiding_ = true;
        window_->hide();
        hiding_ = false;
    }
}

// Placed again from its laid-out height: under a tray at the top it grows downwards, its
// top staying; above a tray at the bottom it grows upwards, away from the tray.
void StatusPanelController::fit() {
    // Placed means shown or being shown: the content may grow while the window is still
    // being made visible, before it counts as visible.
    if (placed_.isNull() || window_->height() == placed_.height()) {
        return;
    }
    placed_ = place(anchor_, area_, window_->height());
    window_->setGeometry(placed_);
}

void StatusPanelController::focusLost() {
    // A focus change from before this showing may arrive late: only the loss of the
    // focus this showing got counts.
    if (visible() && !hiding_ && activeSinceShown_) {
        focusLostAt_ = std::chrono::steady_clock::now();
        hide();
    }
}

} // namespace quillfen::app

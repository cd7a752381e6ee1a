#pragma once
#include "QuillfenApp/KitModel/Palette.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanelView.hpp"

#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace quillfen::app {

// The status panel: a frameless window under the tray item that takes the focus (unlike
// the completion popup) and goes away on Escape, a click elsewhere or any of its actions
// but quit. Main thread only.
class StatusPanelController {
public:
    static constexpr int width = 380;

    // Where the panel goes for a click at `anchor` (screen, top-left origin) on a screen
    // whose free area is `visible`: 6 below the anchor and 8 inside the area's sides;
    // above the anchor when a tray at the bottom leaves no room below.
    static QRect place(QPoint anchor, QRect visible, int height);

    // `refresh` runs before every showing, to bring the model's facts up to date.
    StatusPanelController(StatusPanelActions actions, std::function<void()> refresh);
    ~StatusPanelController();
    StatusPanelController(const StatusPanelController&) = delete;
    StatusPanelController& operator=(const StatusPanelController&) = delete;

    // A click on the tray item: hides the shown panel, else shows it there.
    void toggle(QPoint anchor);
    void show(QPoint anchor);
    void hide();
    bool visible() const;
    // The colours the panel is drawn in from now on.
    void setPalette(const kit::Palette& palette);

    StatusPanelModel& model() { return *model_; }
    QQuickWindow* window() const { return window_; }

private:
    bool makeWindow();
    void fit();
    void focusLost();

    std::function<void()> refresh_;
    std::unique_ptr<StatusPanelModel> model_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickWindow* window_ = nullptr;
    QRect placed_;
    // The click it was shown for and the free area of its screen.
    QPoint anchor_;
    QRect area_;
    std::optional<kit::Palette> palette_;
    bool hiding_ = false;
    bool activeSinceShown_ = false;
    // A click on the tray item takes the focus from the panel before the item hears it:
    // that click closes the panel, and must not open it again.
    std::chrono::steady_clock::time_point focusLostAt_{};
};

} // namespace quillfen::app

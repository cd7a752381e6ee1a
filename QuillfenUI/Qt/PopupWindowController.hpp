#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include "QuillfenUI/Qt/FloatingPanel.hpp"
#include "QuillfenUI/PopupModel.hpp"
#include "QuillfenUI/PopupPlacement.hpp"
#include "QuillfenUI/Qt/PopupViewState.hpp"

class QPropertyAnimation;
class QWindow;
class QQmlEngine;
class QQuickItem;

namespace quillfen::ui {

class IconStore;

// What the panel's context menu sends back; lives as long as its controller's panel.
class PopupMenuActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++")
public:
    std::function<void(PopupMenuAction)> onAction;
    Q_INVOKABLE void perform(const QString& action);
    // Shows the menu's own window at the pointer (global), inside the free area of the
    // pointer's screen: left of or above the pointer where there is no room right of or
    // below it. A press outside it closes it.
    Q_INVOKABLE void showMenuWindow(QWindow* window, QPoint pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Where a menu of that size opens at the pointer inside the area.
QRect menuFrame(QPoint pointer, QSize size, const QRect& area);

// What the popup window asks of the desktop; tests give their own.
struct PopupWindowEnvironment {
    // Screens in bottom-left space and the main one's index; the desktop's when unset.
    std::function<std::vector<ScreenArea>()> screens;
    std::function<size_t()> mainScreen;
    // Whether the person asked for less motion: no fade-in.
    std::function<bool()> reducesMotion;
    std::function<bool()> systemPrefersDark;
    IconStore* icons = nullptr;
    TextMeasurer measurer;
};

// Owns the completion popup's window: sizes it from the style, puts it at the caret,
// keeps it on the caret's screen, raises it to the terminal's level and shows it
// without activation; handles the grip's drags and the context menu. Main thread only.
class PopupWindowController {
public:
    PopupWindowController(PopupSettings& settings, std::function<void()> openSettings, PopupWindowEnvironment environment = {});
    ~PopupWindowController();
    PopupWindowController(const PopupWindowController&) = delete;
    PopupWindowController& operator=(const PopupWindowController&) = delete;

    // caret: in bottom-left screen space.
    void show(std::vector<completion::Suggestion> suggestions, std::int64_t selected, int queryLength,
              std::optional<int> windowLevel, const Rect& caret);
    void hide();
    bool isVisible() const;
    // Draws a few rows of every kind once, off screen, while the panel is hidden: the first
    // picture of a window pays for the rows' views, the fonts' glyphs and the renderer's
    // set-up, and this way the first popup a person sees costs what later ones do. Only
    // where the renderer draws without showing the window (the software one); false
    // when nothing was drawn. Leaves the popup empty.
    bool drawAhead();
    void resize(const ResizePhase& phase);
    void perform(PopupMenuAction action);

    PopupModel& model() { return model_; }
    FloatingPanel& panel() { return *panel_; }
    PopupViewState& viewState() { return state_; }
    // The panel's root item (the popup and its menu).
    QQuickItem* content() const { return content_; }

private:
    void relayout();
    void moveWithItsFrame(const Rect& frame);
    void cutTo(const Rect& frame, bool grows);
    void takeFrame(const Rect& frame);
    void frameShown(std::uint64_t synced);
    void catchUpFade();
    void stopFade();
    void drawNow();
    std::vector<ScreenArea> screens() const;
    size_t mainScreen() const;

    PopupSettings& settings_;
    std::function<void()> openSettings_;
    PopupWindowEnvironment environment_;
    PopupModel model_;
    PopupViewState state_;
    PopupMenuActions actions_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<CompletionPanel> panel_;
    QPointer<QQuickItem> content_;
    // The fade-in under way, and when it began.
    QPointer<QPropertyAnimation> fade_;
    QElapsedTimer fadeClock_;
    std::optional<Rect> resizeFrame_;
    // A visible window's next frame: taken once a picture of its content is on screen.
    std::optional<Rect> pendingFrame_;
    // A visible window's next cut, where it shrinks: taken once its picture is drawn.
    std::optional<Rect> pendingCut_;
    // Counts the content changes the window waits for, and the last one a frame drew.
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<std::uint64_t> synced_{0};
    ChangeSignal<>::Id styleConnection_ = 0;
};

// The screens Qt knows, in bottom-left space, and the index of the primary one.
std::vector<ScreenArea> desktopScreens();
size_t desktopMainScreen();

} // namespace quillfen::ui

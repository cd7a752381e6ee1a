#pragma once
#include "QuillfenApp/Integration/Unreached.hpp"
#include "QuillfenAutocomplete/PopupPresenter.hpp"
#include "QuillfenCaret/CaretLocator.hpp"
#include "QuillfenCaret/DesktopCache.hpp"
#include "QuillfenCaret/TerminalDevice.hpp"
#include "QuillfenCaret/WindowWatch.hpp"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quillfen::ui {
class PopupWindowController;
}

namespace quillfen::app {

// Shows a live shell's popup at the caret of the terminal in front. Main thread only;
// the caret is looked up on the locator's queue and applied only when no later show or
// hide came in between, or at once when it is the grid's cell in a window already known. A shown popup follows its terminal's window: it goes when another
// window becomes active and comes back for the terminal, moves with it, and after a resize
// waits for the next keystroke, whose grid fits the new size. While it follows the window,
// what it learnt of the desktop is kept, through hides too until another window is active:
// a keystroke only places the popup at the cell of the shell's newest grid report, and
// redraws it without a round trip to the X server, the terminal device or /proc.
class PanelPresenter final : public autocomplete::PopupPresenter {
public:
    struct Desktop {
        const caret::WindowList* windows = nullptr;
        // The first screen's height in the top-left space, to turn a rectangle into the
        // window controller's bottom-left space; none without a screen.
        std::function<std::optional<double>()> firstScreenMaxY;
        // Reports the terminal window's focus, moves and resizes; none where unknown.
        caret::WindowWatch* watch = nullptr;
        // The size a shell's terminal device holds now; the device's own when unset.
        std::function<std::optional<caret::TerminalDevice::Size>(std::int32_t shell)> terminalSize;
        // Told of the terminal the popup could not open in, and none once it opened.
        std::function<void(std::optional<Unreached>)> reached;
    };

    PanelPresenter(ui::PopupWindowController& window, caret::CaretDesktop caretDesktop, Desktop desktop);
    ~PanelPresenter() override;

    void show(const autocomplete::PopupContent& content, Placed placed) override;
    void hide() override;
    // What happened to the window of the terminal the popup is shown for.
    void terminalChanged(caret::WindowWatch::Change change);

    caret::CaretLocator& locator() { return *locator_; }
    // The rectangle in the window controller's bottom-left space.
    static ui::Rect appKitRect(const ui::Rect& rect, std::optional<double> firstScreenMaxY);
    // The grid a shell reported, brought to the size its terminal device holds now: the
    // cells in view and the text area change with a resize, the cell size does not.
    static protocol::GridSize currentGrid(protocol::GridSize reported, const std::optional<caret::TerminalDevice::Size>& device);
    // The bottom of the first screen Qt lists; none without a screen.
    static std::optional<double> firstScreenMaxY();

private:
    void locate(caret::CaretLocator::Request request, std::int64_t generation, autocomplete::PopupContent content,
                std::int32_t frontPID, Placed placed, int attempt);
    void settleAt(caret::CaretLocator::Request request, std::int64_t generation, autocomplete::PopupContent content,
                  std::int32_t frontPID, ui::Rect caret);
    void apply(std::int64_t generation, const autocomplete::PopupContent& content, std::int32_t frontPID,
               std::optional<ui::Rect> caret, const Placed& placed);
    std::optional<int> windowLayer(const ui::Rect& caret, std::int32_t pid) const;
    void forget();
    void showAgain();

    void report(std::optional<Unreached> unreached);

    ui::PopupWindowController& window_;
    Desktop desktop_;
    std::unique_ptr<caret::DesktopCache> cache_;
    // The shell whose terminal window the watch follows; none when it follows nothing.
    std::optional<std::int32_t> followed_;
    // Window frames from the window list are client areas: the title bar is outside them.
    double titleBar_ = 0;
    std::int64_t generation_ = 0;
    // The content on screen, to place again when its terminal moves or comes back.
    std::optional<autocomplete::PopupContent> shown_;
    // Told when the popup on screen goes without a hide asked for: the shell then keeps
    // Tab and Return, which it hands over only while a popup shows.
    Placed placed_;
    // Hidden while another window is active.
    bool away_ = false;
    // The shell whose terminal was resized since it last reported its grid.
    std::optional<std::int32_t> resizedShell_;
    // The terminal of the latest show, and why it is not reached when nothing is found.
    std::optional<Unreached> ifNotFound_;
    std::unique_ptr<QSocketNotifier> watchEvents_;
    QObject mainContext_;
    std::unique_ptr<caret::CaretLocator> locator_; // after the context: joined first
};

} // namespace quillfen::app

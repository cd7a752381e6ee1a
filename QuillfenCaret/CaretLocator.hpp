#pragma once
#include "QuillfenCaret/Accessibility.hpp"
#include "QuillfenCaret/TerminalDevice.hpp"
#include "QuillfenCaret/TerminalTable.hpp"
#include "QuillfenCaret/WezTermPanes.hpp"
#include "QuillfenCaret/WindowList.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace quillfen::platform {
class ProcessRunner;
class SerialQueue;
} // namespace quillfen::platform

namespace quillfen::caret {

// What the locator reaches of the desktop; the app gives the real ones, tests fakes.
struct CaretDesktop {
    Accessibility* accessibility = nullptr;
    const WindowList* windows = nullptr;
    // Pixels per point at a rectangle.
    std::function<double(const Rect&)> displayScale;
    const platform::ProcessRunner* runner = nullptr;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::filesystem::path home;
    // XDG_RUNTIME_DIR, where WezTerm keeps its sockets when it is set.
    std::optional<std::filesystem::path> runtimeDir;
    std::function<std::optional<std::string>(std::int32_t shell)> ttyName;
    // The size the shell's terminal device holds, for grid reports without pixels.
    std::function<std::optional<TerminalDevice::Size>(std::int32_t shell)> terminalSize;
    // The WezTerm command-line program for a GUI process.
    std::function<std::optional<std::filesystem::path>(std::int32_t gui)> weztermProgram;
    // The input method's caret for the application with this identity (its terminal-table
    // bundle identifier, none when unknown); none while there is no input method.
    std::function<std::optional<Rect>(const std::optional<std::string>& bundleID)> inputMethodCaret;
};

// Finds the shell's caret on screen, one lookup at a time on its own queue.
class CaretLocator {
public:
    struct Request {
        std::int32_t pid = 0;   // the terminal application
        std::int32_t shell = 0; // the shell in it
        CaretStrategy strategy;
        std::optional<protocol::GridCursor> grid;
        double titleBar = 0;
    };
    // Called on the locator's queue.
    using Completion = std::function<void(std::optional<Rect>)>;

    explicit CaretLocator(CaretDesktop desktop);
    ~CaretLocator();
    CaretLocator(const CaretLocator&) = delete;
    CaretLocator& operator=(const CaretLocator&) = delete;

    bool isTrusted() const;
    void requestTrust() const;

    // At most one lookup runs and one waits: a newer request replaces the waiting one,
    // whose completion is then never called.
    void locate(Request request, Completion completion);

    // The lookup itself, on the calling thread.
    std::optional<Rect> lookup(const Request& request);
    // The lookup, on the calling thread, when it reads nothing but the window list and the
    // terminal size: the grid placed in a window, without accessibility or a pane listing.
    // None for a request that needs more. Safe beside the queue's own lookups.
    std::optional<std::optional<Rect>> lookupInWindows(const Request& request);

private:
    std::optional<Rect> axCaret(std::int32_t pid);
    std::optional<Rect> xtermCaret(std::int32_t pid);
    std::optional<Rect> gridCaret(const Request& request, const GridLayout& layout);
    Request withDevicePixels(const Request& request) const;
    std::optional<Rect> inputCaret(const Request& request);
    std::optional<Rect> inputMethodCaret(const Request& request);
    // The grid placed in the focused element's frame (split panes that are views of their own).
    std::optional<Rect> focusedViewRect(const Request& request, const GridLayout& layout);
    std::optional<protocol::GridCursor> weztermCursor(const Request& request, const protocol::GridCursor& cursor);
    AXElementRef focusedElement(std::int32_t pid);
    double scaleAt(const Rect& rect) const;
    void run(Request request, Completion completion);

    struct PaneCache {
        std::int32_t gui = 0;
        std::string tty;
        protocol::GridSize size;
        std::chrono::steady_clock::time_point taken;
        std::vector<WezTermPanes::Pane> panes;
    };

    CaretDesktop desktop_;
    std::mutex lock_;
    bool busy_ = false;
    std::optional<std::pair<Request, Completion>> waiting_;
    // Touched only on the queue.
    std::set<std::int32_t> electronEnabled_;
    std::optional<PaneCache> weztermPanes_;
    std::unique_ptr<platform::SerialQueue> queue_; // last: joined first
};

// An element's frame: AXFrame when not empty, else AXPosition with AXSize.
std::optional<Rect> elementFrame(AXElement& element);

} // namespace quillfen::caret

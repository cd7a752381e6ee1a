/*
 * Turns a request (a process, a strategy and perhaps a grid cursor) into the caret's rectangle on
 * screen, or nothing when none is found. locate hands the work to run on a serial queue; run calls
 * lookup, which fills in pixel sizes and follows the strategy through accessibility elements, a
 * grid placed in a window or view, or the input method. lookupInWindows is a shorter way on its
 * caller's own thread, for cases that windows and grid alone can settle. lock_ guards just busy_
 * and waiting_; the pane cache and the set of processes already asked for their tree have no lock,
 * so they belong to the queue's lookups.
 */
#include "QuillfenCaret/CaretLocator.hpp"

#include "platform/SerialQueue.hpp"
#include "platform/Subprocess.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen::caret {

namespace {

constexpr std::string_view xtermTextarea = "xterm-helper-textarea";
// The window is depth 0, so elements down to 39 levels below it are examined.
constexpr int maxSearchDepth = 39;
constexpr auto paneCacheLife = std::chrono::seconds(2);

// One positive side is enough: a caret 0 wide and 16 high counts, a 0 by 0 answer does not.
bool nonEmpty(const Rect& r) { return r.width > 0 || r.height > 0; }

bool hasClass(AXElement& element, std::string_view name) {
    const auto classes = element.read<std::vector<std::string>>("AXDOMClassList");
    return classes && std::find(classes->begin(), classes->end(), name) != classes->end();
}

// Prunes the search to container and text roles; an element that gives no role is skipped with
// everything below it. The AT-SPI side must translate its roles to these same names in roleName,
// or that branch is never entered there.
bool descends(AXElement& element) {
    static constexpr std::array roles{"AXScrollArea", "AXGroup", "AXWebArea", "AXTextField", "AXTextArea",
                                      "AXApplication", "AXBrowser", "AXWindow", "AXSplitGroup", "AXTabGroup"};
    const auto role = element.read<std::string>("AXRole");
    return role && std::find(roles.begin(), roles.end(), *role) != roles.end();
}

// Depth first; the first match ends the search. Class and focus are both required, since one
// window may hold several terminals, each with such a textarea. The role test applies to children
// only, so the starting element is searched whatever its role.
AXElementRef findTextarea(const AXElementRef& element, int depth) {
    if (!element || depth > maxSearchDepth) {
        return nullptr;
    }
    if (hasClass(*element, xtermTextarea) && element->read<bool>("AXFocused").value_or(false)) {
        return element;
    }
    const auto children = element->read<std::vector<AXElementRef>>("AXChildren");
    if (!children) {
        return nullptr;
    }
    for (const auto& child : *children) {
        if (child && descends(*child)) {
            if (auto found = findTextarea(child, depth + 1)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Stands in where no accessibility is given, so the locator can call through its pointer without
// null checks.
class NoAccessibility final : public Accessibility {
public:
    bool isTrusted() override { return false; }
    AXElementRef application(std::int32_t) override { return nullptr; }
};

} // namespace

Accessibility& Accessibility::none() {
    static NoAccessibility instance;
    return instance;
}

// A missing or 0 by 0 AXFrame falls back to position and size, which must both be answered. AT-SPI
// elements answer neither of those, so there AXFrame alone decides.
std::optional<Rect> elementFrame(AXElement& element) {
    if (auto frame = element.read<Rect>("AXFrame"); frame && nonEmpty(*frame)) {
        return frame;
    }
    const auto position = element.read<ui::Point>("AXPosition");
    const auto size = element.read<ui::Size>("AXSize");
    if (position && size) {
        return Rect{position->x, position->y, size->width, size->height};
    }
    return std::nullopt;
}

// Fills in the parts the lookups call unconditionally. windows, displayScale and inputMethodCaret
// may stay empty and are tested where they are used. accessibility is held by pointer only and
// must outlive the locator.
CaretLocator::CaretLocator(CaretDesktop desktop) : desktop_(std::move(desktop)) {
    if (!desktop_.accessibility) {
        desktop_.accessibility = &Accessibility::none();
    }
    if (!desktop_.runner) {
        desktop_.runner = &platform::ProcessRunner::system();
    }
    if (!desktop_.now) {
        desktop_.now = [] { return std::chrono::steady_clock::now(); };
    }
    if (!desktop_.ttyName) {
        desktop_.ttyName = [](std::int32_t shell) { return WezTermPanes::ttyName(shell); };
    }
    if (!desktop_.terminalSize) {
        desktop_.terminalSize = [](std::int32_t shell) { return TerminalDevice::size(shell); };
    }
    if (!desktop_.weztermProgram) {
        desktop_.weztermProgram = [](std::int32_t gui) { return WezTermPanes::program(gui); };
    }
    queue_ = std::make_unique<platform::SerialQueue>("quillfen.caret");
}

CaretLocator::~CaretLocator() = default;

bool CaretLocator::isTrusted() const { return desktop_.accessibility->isTrusted(); }

void CaretLocator::requestTrust() const { desktop_.accessibility->requestTrust(); }

// Returns at once. At most one request waits behind the running one, and a newer one replaces it
// without its completion being called: if B and then C arrive while A runs, A and C complete and B
// is dropped.
void CaretLocator::locate(Request request, Completion completion) {
    {
        std::lock_guard guard(lock_);
        if (busy_) {
            waiting_.emplace(std::move(request), std::move(completion));
            return;
        }
        busy_ = true;
    }
    queue_->async([this, request = std::move(request), completion = std::move(completion)]() mutable {
        run(std::move(request), std::move(completion));
    });
}

// The completion runs on the queue's thread without lock_, so it may call locate again; busy_ is
// still set then, and the new request is parked for the next turn. Finding nothing waiting and
// clearing busy_ happen under one hold of the lock: otherwise a request parked between the two
// would have nobody to run it.
void CaretLocator::run(Request request, Completion completion) {
    for (;;) {
        completion(lookup(request));
        std::lock_guard guard(lock_);
        if (!waiting_) {
            busy_ = false;
            return;
        }
        request = std::move(waiting_->first);
        completion = std::move(waiting_->second);
        waiting_.reset();
    }
}

// Device pixels per unit of the screen rectangle. A missing or non-positive answer becomes 2, so
// the divisions by it never meet zero.
double CaretLocator::scaleAt(const Rect& rect) const {
    const double scale = desktop_.displayScale ? desktop_.displayScale(rect) : 2;
    return scale > 0 ? scale : 2;
}

AXElementRef CaretLocator::focusedElement(std::int32_t pid) {
    auto app = desktop_.accessibility->application(pid);
    if (!app) {
        return nullptr;
    }
    return app->read<AXElementRef>("AXFocusedUIElement").value_or(nullptr);
}

// A range of two or more characters is a selection, not a caret, and gives nothing. Otherwise the
// box of the character at the caret is used. With the caret at 5 after five characters there may
// be no box at 5; if character 4 has x 40 and width 8, the answer is x 48, still 8 wide.
std::optional<Rect> CaretLocator::axCaret(std::int32_t pid) {
    auto focused = focusedElement(pid);
    if (!focused) {
        return std::nullopt;
    }
    const auto range = focused->read<TextRange>("AXSelectedTextRange");
    if (!range || range->length >= 2) {
        return std::nullopt;
    }
    // A 0 by 0 box counts as no answer, which is what lets the previous character be tried.
    auto bounds = [&](std::int64_t location) -> std::optional<Rect> {
        auto value = focused->attribute("AXBoundsForRange", TextRange{location, 1});
        const Rect* rect = value ? std::get_if<Rect>(&*value) : nullptr;
        if (rect && nonEmpty(*rect)) {
            return *rect;
        }
        return std::nullopt;
    };
    if (auto at = bounds(range->location)) {
        return at;
    }
    if (range->location >= 1) {
        // At the end of the text: just after the previous character.
        if (auto before = bounds(range->location - 1)) {
            before->x += before->width;
            return before;
        }
    }
    return std::nullopt;
}

std::optional<Rect> CaretLocator::xtermCaret(std::int32_t pid) {
    auto app = desktop_.accessibility->application(pid);
    if (!app) {
        return std::nullopt;
    }
    // insert reports true only for a pid not seen before, so the request is made once per process,
    // whether or not set succeeds.
    if (electronEnabled_.insert(pid).second) {
        // Electron builds its tree only when asked to.
        app->set("AXManualAccessibility", true);
    }
    // The focused element is cheap to test; the walk through the whole window is left for when it
    // is not the textarea itself.
    if (auto focused = app->read<AXElementRef>("AXFocusedUIElement").value_or(nullptr);
        focused && hasClass(*focused, xtermTextarea)) {
        return elementFrame(*focused);
    }
    auto window = app->read<AXElementRef>("AXFocusedWindow").value_or(nullptr);
    if (!window) {
        return std::nullopt;
    }
    if (auto textarea = findTextarea(window, 0)) {
        return elementFrame(*textarea);
    }
    return std::nullopt;
}

// Places the grid in the focused element's frame instead of the window's, so the title bar height
// passed on is 0.
std::optional<Rect> CaretLocator::focusedViewRect(const Request& request, const GridLayout& layout) {
    if (!request.grid) {
        return std::nullopt;
    }
    auto focused = focusedElement(request.pid);
    auto frame = focused ? elementFrame(*focused) : std::nullopt;
    if (!frame) {
        return std::nullopt;
    }
    return layout.place(*request.grid, *frame, scaleAt(*frame), 0);
}

// Gives the cursor adjusted by the pane list, or nothing when the terminal device or the list
// can't be had.
std::optional<protocol::GridCursor> CaretLocator::weztermCursor(const Request& request, const protocol::GridCursor& cursor) {
    const auto tty = desktop_.ttyName(request.shell);
    if (!tty) {
        return std::nullopt;
    }
    const auto now = desktop_.now();
    // The list is reused only for the same process, terminal and grid size, since a new size means
    // the panes may have moved. The cursor's position is not compared, so a moving caret keeps
    // using the cached list.
    if (weztermPanes_ && weztermPanes_->gui == request.pid && weztermPanes_->tty == *tty &&
        weztermPanes_->size == cursor.size && now - weztermPanes_->taken < paneCacheLife) {
        return WezTermPanes::adjust(cursor, *tty, weztermPanes_->panes);
    }
    const auto program = desktop_.weztermProgram(request.pid);
    auto panes = program ? WezTermPanes::list(request.pid, *program, WezTermPanes::socketFolder(desktop_.home, desktop_.runtimeDir),
                                                     *desktop_.runner) : std::nullopt;
    if (!panes) {
        return std::nullopt;
    }
    // The time was read before listing, so a list asked for at 10.0 s serves until 12.0 s however
    // long the listing took.
    weztermPanes_ = PaneCache{.gui = request.pid, .tty = *tty, .size = cursor.size, .taken = now, .panes = std::move(*panes)};
    return WezTermPanes::adjust(cursor, *tty, weztermPanes_->panes);
}

// Each pane kind falls back to plain window placement: a focused view that can't be read is placed
// in its window, and a wezterm cursor that can't be adjusted is used as it came.
std::optional<Rect> CaretLocator::gridCaret(const Request& request, const GridLayout& layout) {
    if (!request.grid) {
        return std::nullopt;
    }
    protocol::GridCursor cursor = *request.grid;
    switch (layout.panes) {
    case GridLayout::Panes::focusedView:
        if (isTrusted()) {
            if (auto rect = focusedViewRect(request, layout)) {
                return rect;
            }
        }
        break;
    case GridLayout::Panes::wezterm:
        if (auto tab = weztermCursor(request, cursor)) {
            cursor = *tab;
        }
        break;
    case GridLayout::Panes::unknown:
        break;
    }
    if (!desktop_.windows) {
        return std::nullopt;
    }
    // The window is sought with the adjusted cursor, not the request's, so that search and
    // placement work from the same grid.
    const auto window = desktop_.windows->gridWindow(request.pid, cursor);
    if (!window) {
        return std::nullopt;
    }
    return layout.place(cursor, window->bounds, scaleAt(window->bounds), request.titleBar);
}

// The focused element's frame serves as the caret, narrowed to one cell where the cell size is
// known: 18 pixels at scale 2 make it 9 wide.
std::optional<Rect> CaretLocator::inputCaret(const Request& request) {
    auto focused = focusedElement(request.pid);
    auto frame = focused ? elementFrame(*focused) : std::nullopt;
    if (!frame) {
        return std::nullopt;
    }
    if (request.grid && request.grid->size.cellWidth >= 1) {
        frame->width = static_cast<double>(request.grid->size.cellWidth) / scaleAt(*frame);
    }
    return frame;
}

std::optional<Rect> CaretLocator::inputMethodCaret(const Request& request) {
    if (!desktop_.inputMethodCaret) {
        return std::nullopt;
    }
    // The input method answers only for the application the request names.
    std::optional<std::string> bundleID;
    if (desktop_.windows) {
        if (auto front = desktop_.windows->frontmost(); front && front->pid == request.pid) {
            bundleID = front->bundleID;
        }
    }
    auto rect = desktop_.inputMethodCaret(bundleID);
    if (!rect) {
        return std::nullopt;
    }
    // Zero marks an unknown cell width, for which the rectangle's own width is judged below.
    const double cell = request.grid && request.grid->size.cellWidth >= 1
                            ? static_cast<double>(request.grid->size.cellWidth) / scaleAt(*rect)
                            : 0;
    if (cell > 0) {
        rect->width = cell;
    } else if (rect->width < 2) {
        // A bare line is widened to half its height: 17 high gives 8.5, rounded to 9.
        rect->width = std::round(rect->height * 0.5);
    }
    return rect;
}

namespace {

// The result points into the strategy and is valid only while that lives. A Probe yields null here
// although lookup places it with the generic layout, so it gets the ordinary pixel handling in
// withDevicePixels.
const GridLayout* layoutOf(const CaretStrategy& strategy) {
    using S = CaretStrategy;
    if (const auto* s = strategy.get<S::Grid>()) {
        return &s->layout;
    }
    if (const auto* s = strategy.get<S::AxOrGrid>()) {
        return &s->layout;
    }
    if (const auto* s = strategy.get<S::Surface>()) {
        return &s->layout;
    }
    return nullptr;
}

} // namespace

// Works on a copy. Outside the right-border case the device is asked only when either side of the
// text area is missing, so an area the terminal reported is kept.
CaretLocator::Request CaretLocator::withDevicePixels(const Request& asked) const {
    Request request = asked;
    if (!request.grid) {
        return request;
    }
    auto& size = request.grid->size;
    // A grid kept against the right border is urxvt's, which answers with its whole window
    // (scrollbar and borders) for its text area: its terminal device holds the grid's.
    const auto* layout = layoutOf(request.strategy);
    if (layout && layout->placement == GridLayout::Placement::topRight) {
        const auto device = desktop_.terminalSize(request.shell);
        if (device && device->width > 0 && device->height > 0) {
            // Cleared so that withPixels starts from a size without an area, as in the branch
            // below.
            size.areaWidth = 0;
            size.areaHeight = 0;
            size = TerminalDevice::withPixels(size, device);
        }
    } else if (size.areaWidth <= 0 || size.areaHeight <= 0) {
        size = TerminalDevice::withPixels(size, desktop_.terminalSize(request.shell));
    }
    return request;
}

// The outer optional is empty when windows alone can't settle the request, and a full lookup is
// needed; an inner empty one means the windows were tried and gave no caret. An AxOrGrid request
// gives the first while accessibility is trusted, and goes to the grid when it is not.
std::optional<std::optional<Rect>> CaretLocator::lookupInWindows(const Request& asked) {
    using S = CaretStrategy;
    // Read once: the layout chosen below must not turn to accessibility half way.
    const bool trusted = isTrusted();
    std::optional<GridLayout> layout;
    if (const auto* s = asked.strategy.get<S::Grid>()) {
        layout = s->layout;
    } else if (const auto* s = asked.strategy.get<S::AxOrGrid>(); s && !trusted) {
        layout = s->layout;
    } else if (asked.strategy.is<S::Probe>() && !trusted) {
        layout = GridLayout::generic();
    }
    // wezterm is refused because adjusting its cursor may list panes through the runner and uses
    // the cache that belongs to the queue.
    if (!layout || layout->panes == GridLayout::Panes::wezterm || (layout->panes == GridLayout::Panes::focusedView && trusted)) {
        return std::nullopt;
    }
    // Without accessibility a focused view's grid is placed in its window, as below.
    layout->panes = GridLayout::Panes::unknown;
    return gridCaret(withDevicePixels(asked), *layout);
}

// Pixel sizes are filled in first, so each branch sees the same completed grid. Only AxOrGrid,
// Grid and Probe can end in window placement; the others give nothing when their one source fails.
std::optional<Rect> CaretLocator::lookup(const Request& asked) {
    using S = CaretStrategy;
    const Request request = withDevicePixels(asked);
    const auto& strategy = request.strategy;
    if (const auto* s = strategy.get<S::AxOrGrid>()) {
        if (isTrusted()) {
            if (auto rect = axCaret(request.pid)) {
                return rect;
            }
        }
        return gridCaret(request, s->layout);
    }
    if (const auto* s = strategy.get<S::Grid>()) {
        return gridCaret(request, s->layout);
    }
    if (const auto* s = strategy.get<S::Surface>()) {
        return focusedViewRect(request, s->layout);
    }
    if (strategy.is<S::Ax>()) {
        return axCaret(request.pid);
    }
    if (strategy.is<S::Xterm>()) {
        return xtermCaret(request.pid);
    }
    if (strategy.is<S::Input>()) {
        return inputCaret(request);
    }
    if (strategy.is<S::InputMethod>()) {
        return inputMethodCaret(request);
    }
    // Tries the most direct source first: the text caret, then an xterm textarea, then the generic
    // grid. Without trust the first two are skipped.
    if (strategy.is<S::Probe>()) {
        if (isTrusted()) {
            if (auto rect = axCaret(request.pid)) {
                return rect;
            }
            if (auto rect = xtermCaret(request.pid)) {
                return rect;
            }
        }
        return gridCaret(request, GridLayout::generic());
    }
    return std::nullopt;
}

} // namespace quillfen::caret

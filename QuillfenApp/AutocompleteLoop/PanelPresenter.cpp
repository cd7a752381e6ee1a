#include "QuillfenApp/AutocompleteLoop/PanelPresenter.hpp"

#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

#include "QuillfenUI/Qt/PopupWindowController.hpp"

namespace quillfen::app {

using Size = caret::DesktopCache::Size;

namespace {

// The terminal's name as its row gives it, else as its window or program calls itself.
std::string terminalName(const caret::WindowList::Front& front) {
    if (front.bundleID) {
        for (const auto& row : caret::TerminalTable::all()) {
            if (std::find(row.bundleIDs.begin(), row.bundleIDs.end(), *front.bundleID) != row.bundleIDs.end()) {
                return row.name;
            }
        }
    }
    if (!front.windowClass.empty()) {
        return front.windowClass;
    }
    return front.executable.empty() ? "this terminal" : front.executable;
}

// Why the terminal would not be reached if its cursor is not found; none where a miss
// says nothing lasting (a grid that does not fit yet, an answer that came late).
std::optional<Unreached::Why> whyIfNotFound(const caret::CaretStrategy& strategy) {
    using S = caret::CaretStrategy;
    if (strategy.is<S::Probe>()) {
        return Unreached::Why::unknown;
    }
    if (strategy.is<S::InputMethod>()) {
        return Unreached::Why::inputMethod;
    }
    return std::nullopt;
}

} // namespace

PanelPresenter::PanelPresenter(ui::PopupWindowController& window, caret::CaretDesktop caretDesktop, Desktop desktop)
    : window_(window), desktop_(std::move(desktop)) {
    if (!caretDesktop.windows) {
        caretDesktop.windows = desktop_.windows;
    }
    cache_ = std::make_unique<caret::DesktopCache>(
        caretDesktop.windows, desktop_.terminalSize ? desktop_.terminalSize : caretDesktop.terminalSize);
    caretDesktop.windows = cache_.get();
    caretDesktop.terminalSize = [cache = cache_.get()](std::int32_t shell) { return cache->terminalSize(shell); };
    locator_ = std::make_unique<caret::CaretLocator>(std::move(caretDesktop));
    if (auto* watch = desktop_.watch) {
        watch->onChange = [this](caret::WindowWatch::Change change) { terminalChanged(change); };
        watchEvents_ = std::make_unique<QSocketNotifier>(watch->fd(), QSocketNotifier::Read);
        QObject::connect(watchEvents_.get(), &QSocketNotifier::activated, &mainContext_, [watch] { watch->dispatch(); });
    }
}

PanelPresenter::~PanelPresenter() {
    if (desktop_.watch) {
        desktop_.watch->onChange = nullptr;
    }
}

std::optional<double> PanelPresenter::firstScreenMaxY() {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    const QRect frame = screens.front()->geometry();
    return static_cast<double>(frame.y() + frame.height());
}

ui::Rect PanelPresenter::appKitRect(const ui::Rect& rect, std::optional<double> firstScreenMaxY) {
    if (!firstScreenMaxY) {
        return rect;
    }
    return {rect.x, *firstScreenMaxY - rect.maxY(), rect.width, rect.height};
}

protocol::GridSize PanelPresenter::currentGrid(protocol::GridSize reported, const std::optional<caret::TerminalDevice::Size>& device) {
    if (!device || device->lines <= 0 || device->columns <= 0 ||
        (device->lines == reported.lines && device->columns == reported.columns)) {
        return reported;
    }
    protocol::GridSize grid = reported;
    grid.lines = device->lines;
    grid.columns = device->columns;
    if (device->width > 0 && device->height > 0) {
        grid.areaWidth = device->width;
        grid.areaHeight = device->height;
        grid.cellWidth = device->width / device->columns;
        grid.cellHeight = device->height / device->lines;
    } else {
        grid.areaWidth = grid.columns * grid.cellWidth;
        grid.areaHeight = grid.lines * grid.cellHeight;
    }
    return grid;
}

void PanelPresenter::show(const autocomplete::PopupContent& asked, Placed placed) {
    const std::int64_t generation = ++generation_;
    autocomplete::PopupContent content = asked;
    cache_->placing(content.pid, content.cursor ? std::optional(content.cursor->size) : std::nullopt);
    if (resizedShell_ == content.pid && content.cursor) {
        const auto device = cache_->terminalSize(content.pid);
        const auto grid = currentGrid(content.cursor->size, device);
        if (grid == content.cursor->size) {
            resizedShell_.reset(); // the shell has reported the new size
        }
        content.cursor->size = grid;
    }
    const auto front = cache_->frontmost();
    if (!front) {
        window_.hide();
        forget();
        placed(false);
        return;
    }
    const auto strategy = caret::TerminalTable::strategy(front->bundleID);
    ifNotFound_.reset();
    if (auto why = whyIfNotFound(strategy)) {
        ifNotFound_ = Unreached{.terminal = terminalName(*front), .why = *why};
    }
    const bool unsupported = strategy.is<caret::CaretStrategy::Unsupported>();
    if (unsupported || (strategy.needsAccessibility() && !locator_->isTrusted())) {
        report(Unreached{.terminal = terminalName(*front),
                         .why = unsupported ? Unreached::Why::unsupported : Unreached::Why::accessibility});
        window_.hide();
        forget();
        placed(false);
        return;
    }
    caret::CaretLocator::Request request{
        .pid = front->pid, .shell = content.pid, .strategy = strategy, .grid = content.cursor, .titleBar = titleBar_};
    const std::int32_t frontPID = front->pid;
    const bool pixelsFromDevice =
        content.cursor && (content.cursor->size.areaWidth <= 0 || content.cursor->size.areaHeight <= 0);
    if (cache_->knows(frontPID, content.pid, pixelsFromDevice ? Size::needed : Size::notNeeded)) {
        // A keystroke in a window that has not changed: placed from what is kept, at once,
        // rather than after a trip through the locator's queue.
        if (auto caret = locator_->lookupInWindows(request)) {
            apply(generation, content, frontPID, *caret, placed);
            return;
        }
    }
    locate(std::move(request), generation, std::move(content), frontPID, std::move(placed), 0);
}

// A terminal that shows its caret to accessibility or the input method answers through
// other programs, which on a busy desktop can miss the locator's deadline: while no
// later show or hide came, the caret is asked again a few times before the popup is
// given up, since the person may have stopped typing and no next keystroke would ask.
void PanelPresenter::locate(caret::CaretLocator::Request request, std::int64_t generation,
                            autocomplete::PopupContent content, std::int32_t frontPID, Placed placed, int attempt) {
    static constexpr std::array<int, 3> againAfterMs{100, 300, 600};
    const bool askAgain = request.strategy.needsAccessibility() && attempt < static_cast<int>(againAfterMs.size());
    std::optional<caret::CaretLocator::Request> again;
    if (askAgain) {
        again = request;
    }
    std::optional<caret::CaretLocator::Request> settle;
    if (request.strategy.needsAccessibility()) {
        settle = request;
    }
    locator_->locate(std::move(request), [this, generation, content = std::move(content), frontPID, placed = std::move(placed),
                                          again = std::move(again), settle = std::move(settle),
                                          attempt](std::optional<ui::Rect> caret) mutable {
        // On the locator's queue: only hand over to the main thread.
        QMetaObject::invokeMethod(
            &mainContext_,
            [this, generation, content = std::move(content), frontPID, placed = std::move(placed), again = std::move(again),
             settle = std::move(settle), attempt, caret]() mutable {
                if (!caret && again && generation == generation_) {
                    QTimer::singleShot(againAfterMs[static_cast<std::size_t>(attempt)], &mainContext_,
                                       [this, generation, content = std::move(content), frontPID, placed = std::move(placed),
                                        again = std::move(again), attempt]() mutable {
                                           if (generation == generation_) {
                                               locate(std::move(*again), generation, std::move(content), frontPID,
                                                      std::move(placed), attempt + 1);
                                           }
                                       });
                    return;
                }
                apply(generation, content, frontPID, caret, placed);
                if (caret && settle && generation == generation_) {
                    settleAt(std::move(*settle), generation, std::move(content), frontPID, *caret);
                }
            },
            Qt::QueuedConnection);
    });
}

// Such a terminal may also answer with its caret from before the key: the shell tells
// the app of a key before the terminal has read its echo. Once the keys pause, the caret
// is asked for once more and the popup moves to it.
void PanelPresenter::settleAt(caret::CaretLocator::Request request, std::int64_t generation,
                              autocomplete::PopupContent content, std::int32_t frontPID, ui::Rect caret) {
    static constexpr int settleAfterMs = 40;
    QTimer::singleShot(settleAfterMs, &mainContext_, [this, request = std::move(request), generation, content = std::move(content),
                                                      frontPID, caret]() mutable {
        if (generation != generation_) {
            return;
        }
        locator_->locate(std::move(request), [this, generation, content = std::move(content), frontPID,
                                              caret](std::optional<ui::Rect> now) mutable {
            QMetaObject::invokeMethod(
                &mainContext_,
                [this, generation, content = std::move(content), frontPID, caret, now] {
                    if (generation != generation_ || !now || *now == caret) {
                        return;
                    }
                    const auto screenMaxY = desktop_.firstScreenMaxY ? desktop_.firstScreenMaxY() : std::nullopt;
                    window_.show(content.suggestions, static_cast<std::int64_t>(content.selected),
                                 static_cast<int>(content.queryLength), windowLayer(*now, frontPID), appKitRect(*now, screenMaxY));
                },
                Qt::QueuedConnection);
        });
    });
}

void PanelPresenter::apply(std::int64_t generation, const autocomplete::PopupContent& content, std::int32_t frontPID,
                           std::optional<ui::Rect> caret, const Placed& placed) {
    if (generation != generation_) {
        return; // overtaken by a later show or hide
    }
    if (!caret) {
        if (ifNotFound_) {
            report(*ifNotFound_);
        }
        window_.hide();
        forget();
        placed(false);
        return;
    }
    report(std::nullopt);
    const auto screenMaxY = desktop_.firstScreenMaxY ? desktop_.firstScreenMaxY() : std::nullopt;
    window_.show(content.suggestions, static_cast<std::int64_t>(content.selected), static_cast<int>(content.queryLength),
                 windowLayer(*caret, frontPID), appKitRect(*caret, screenMaxY));
    // Already following this shell's window, which has not changed since: no need to ask
    // the X server which window is active and where it is.
    if (desktop_.watch && (followed_ != content.pid || away_)) {
        desktop_.watch->followActive();
        followed_ = content.pid;
    }
    shown_ = content;
    placed_ = placed;
    away_ = false;
    placed(true);
}

void PanelPresenter::report(std::optional<Unreached> unreached) {
    if (desktop_.reached) {
        desktop_.reached(std::move(unreached));
    }
}

void PanelPresenter::hide() {
    ++generation_;
    window_.hide();
    if (!desktop_.watch || !followed_ || away_) {
        forget();
        return;
    }
    // The terminal's window is still followed and in front: what was learnt of it stays
    // good for the next keystroke, which would otherwise ask the X server all over again.
    shown_.reset();
}

void PanelPresenter::forget() {
    shown_.reset();
    placed_ = nullptr;
    away_ = false;
    followed_.reset();
    // Nothing follows the window any more: what was learnt of it may grow stale.
    cache_->invalidate();
    if (desktop_.watch) {
        desktop_.watch->stop();
    }
}

void PanelPresenter::terminalChanged(caret::WindowWatch::Change change) {
    using Change = caret::WindowWatch::Change;
    cache_->invalidate();
    if (!shown_) {
        // Hidden while its window is still followed: another window in front ends that,
        // and a resize is met by the next edit as when shown.
        if (followed_ && change == Change::deactivated) {
            forget();
        } else if (followed_ && change == Change::resized) {
            resizedShell_ = followed_;
        }
        return;
    }
    switch (change) {
    case Change::deactivated:
        ++generation_;
        window_.hide();
        away_ = true;
        break;
    case Change::activated:
        if (away_) {
            showAgain();
        }
        break;
    case Change::moved:
        if (!away_) {
            showAgain();
        }
        break;
    case Change::resized:
        // The grid the shell reported no longer fits; the next edit is placed on the
        // device's new one.
        resizedShell_ = shown_->pid;
        ++generation_;
        window_.hide();
        shown_.reset();
        away_ = false;
        if (auto told = std::exchange(placed_, nullptr)) {
            told(false);
        }
        break;
    }
}

// Placed afresh at the caret, as the shell last reported it.
void PanelPresenter::showAgain() {
    const autocomplete::PopupContent content = *shown_;
    show(content, placed_ ? placed_ : [](bool) {});
}

std::optional<int> PanelPresenter::windowLayer(const ui::Rect& caret, std::int32_t pid) const {
    if (!desktop_.windows) {
        return std::nullopt;
    }
    const double x = caret.x + caret.width / 2;
    const double y = caret.y + caret.height / 2;
    for (const auto& window : cache_->windows(pid)) {
        const auto& b = window.bounds;
        if (x >= b.minX() && x <= b.maxX() && y >= b.minY() && y <= b.maxY()) {
            return window.layer;
        }
    }
    return std::nullopt;
}

} // namespace quillfen::app

// The settings window: from the request to its first frame, set against showing a window
// with one rectangle of QML in the same process, and to the frame with its page made; the first switch to the Terminal section
// (the key to its drawn page) set against the first switch to the Popup section; and the
// process's resident memory with the window open and after it is closed. Drawn offscreen
// by the software renderer.
#include <chrono>
#include <fstream>
#include <memory>
#include <utility>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "testing/TempHome.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace sw = quillfen::settingswindow;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident memory of this process in MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the app holds while it runs: its defaults, its look and its popup settings.
struct App {
    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
    quillfen::kit::AppLook look{quillfen::settings::AppLookDefaults(defaults)};
    quillfen::ui::PopupSettings popup{defaults};

    std::unique_ptr<quillfen::look::TerminalLook> terminalLook = makeTerminalLook(home.paths());

    std::unique_ptr<sw::SettingsWindow> window() {
        return std::make_unique<sw::SettingsWindow>(
            sw::SettingsWindow::Inputs{.look = look, .popup = &popup, .defaults = defaults, .desktopDark = false});
    }
    // With the Terminal section's fonts and look, as the app makes it.
    std::unique_ptr<sw::SettingsWindow> windowWithTerminal() {
        return std::make_unique<sw::SettingsWindow>(
            sw::SettingsWindow::Inputs{.look = look,
                                       .popup = &popup,
                                       .defaults = defaults,
                                       .desktopDark = false,
                                       .fonts = quillfen::terminalpane::systemFontsBackend(home.paths()),
                                       .terminalLook = terminalLook.get()});
    }

    // Its work comes back on the main thread; it reloads no terminal.
    static std::unique_ptr<quillfen::look::TerminalLook> makeTerminalLook(const quillfen::platform::UserPaths& paths) {
        quillfen::look::TerminalLook::Options options;
        options.post = [](std::function<void()> task) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
        };
        options.reloadNative = [](quillfen::settings::NativeTerminal) {};
        return std::make_unique<quillfen::look::TerminalLook>(paths, [] {}, std::move(options));
    }
};

const char* rectangleQml = R"(
import QtQuick
Rectangle { width: 940; height: 860; color: "#F5F5F7" }
)";

// A window with one rectangle, made and drawn as the settings window is.
double oneRectangleWindow() {
    const auto start = Clock::now();
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData(rectangleQml, QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
    item->setParentItem(window.contentItem());
    window.resize(940, 860);
    window.show();
    window.grabWindow();
    const double took = seconds(Clock::now() - start);
    item.reset();
    return took;
}

// Until the frame in which the shown window's parts are all made.
void waitForParts(sw::SettingsWindow& window) {
    while (sw::SettingsWindow::makingParts(*window.window().contentItem())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window.window().grabWindow();
}

// The first frame; then, not counted in the ratio, the frame with its page made.
void BM_SettingsWindowFirstFrameVsOneRectangle(benchmark::State& state) {
    App app;
    double windowTotal = 0;
    double filledTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        const double bare = oneRectangleWindow();
        settle();

        const auto start = Clock::now();
        auto window = app.window();
        window->open();
        window->window().grabWindow();
        const double took = seconds(Clock::now() - start);
        waitForParts(*window);
        const double filled = seconds(Clock::now() - start);
        window.reset();
        settle();

        state.SetIterationTime(took);
        windowTotal += took;
        filledTotal += filled;
        bareTotal += bare;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = windowTotal / n * 1e3;
    state.counters["filled_ms"] = filledTotal / n * 1e3;
    state.counters["rectangle_ms"] = bareTotal / n * 1e3;
    state.counters["ratio"] = windowTotal / bareTotal;
}
BENCHMARK(BM_SettingsWindowFirstFrameVsOneRectangle)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

struct Switch {
    // From the switch to its first frame, and to the frame with the section's page whole.
    double drawn = 0;
    double filled = 0;
};

// A shown window switched to another section as Ctrl+digit does.
Switch switchTo(sw::SettingsWindow& window, const char* section) {
    const auto start = Clock::now();
    window.controller().setSection(QString::fromUtf8(section));
    QCoreApplication::processEvents();
    window.window().grabWindow();
    Switch out;
    out.drawn = seconds(Clock::now() - start);
    bool waited = false;
    for (int i = 0; i < 8 || sw::SettingsWindow::makingParts(*window.window().contentItem()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waited = true;
    }
    if (waited) {
        window.window().grabWindow();
    }
    out.filled = seconds(Clock::now() - start);
    return out;
}

// Each window is new, so each switch is its first; the Popup section's is the baseline.
void BM_SettingsWindowFirstSwitchToTerminal(benchmark::State& state) {
    App app;
    Switch terminalTotal;
    Switch popupTotal;
    Switch againTotal;
    for (auto _ : state) {
        app.defaults.set(quillfen::settings::DefaultsKey::settingsSection, "app");
        app.defaults.set(quillfen::settings::DefaultsKey::terminalTab, "prompt");
        auto window = app.windowWithTerminal();
        window->open();
        window->window().grabWindow();
        settle();
        const auto popup = switchTo(*window, "appearance");
        settle();
        const auto terminal = switchTo(*window, "terminals");
        settle();
        switchTo(*window, "app");
        settle();
        const auto again = switchTo(*window, "terminals");
        window.reset();
        settle();

        state.SetIterationTime(terminal.drawn);
        for (auto [total, one] : {std::pair{&terminalTotal, terminal}, std::pair{&popupTotal, popup}, std::pair{&againTotal, again}}) {
            total->drawn += one.drawn;
            total->filled += one.filled;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["terminal_drawn_ms"] = terminalTotal.drawn / n * 1e3;
    state.counters["terminal_filled_ms"] = terminalTotal.filled / n * 1e3;
    state.counters["popup_drawn_ms"] = popupTotal.drawn / n * 1e3;
    state.counters["popup_filled_ms"] = popupTotal.filled / n * 1e3;
    state.counters["terminal_again_drawn_ms"] = againTotal.drawn / n * 1e3;
    state.counters["ratio"] = terminalTotal.drawn / popupTotal.drawn;
}
BENCHMARK(BM_SettingsWindowFirstSwitchToTerminal)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The app keeps the window when it is closed: what closing gives back is what the
// window's drawing held.
void BM_SettingsWindowResidentMemory(benchmark::State& state) {
    App app;
    // Qt's own first-use costs (fonts, the renderer) before the baseline.
    oneRectangleWindow();
    settle();
    double before = 0;
    double open = 0;
    double closed = 0;
    for (auto _ : state) {
        std::unique_ptr<sw::SettingsWindow> window;
        before = residentMiB();
        window = app.window();
        window->open(sw::SettingsSection::app);
        window->window().grabWindow();
        settle();
        open = residentMiB();
        window->close();
        settle();
        closed = residentMiB();
        window.reset();
        settle();
    }
    state.counters["before_MiB"] = before;
    state.counters["open_MiB"] = open;
    state.counters["closed_MiB"] = closed;
    state.counters["kept_share"] = open > before ? (closed - before) / (open - before) : 0;
}
BENCHMARK(BM_SettingsWindowResidentMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

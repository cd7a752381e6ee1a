// The app's start-up and idle footprint against a bare Qt GUI program in the same run:
// time from exec to the app's bus name owned against the bare program reaching its
// event loop (with the CPU time it had by then), and resident memory after 5 s idle with
// no window shown: its peak (VmHWM), and what it holds then (RSS, and PSS, which shares
// the libraries other processes map too).
// Its window figures, drawn by Qt Quick's software renderer, against the bare program
// showing one window of one rectangle: RSS and PSS 30 s after the start with the settings
// window shown (a fresh app opens it by itself); and the bare program's first frame.
// The settings window a second start asks the running app for: from that start to the
// window's first frame, against the bare program's first frame in the same iteration.
// Idle memory as a person has it: the app started in its own environment (the renderer it
// chooses for itself), on Xvfb with openbox and a session bus, once its start-up work is
// over: past its first launch, with no window (a start at login), and at its first launch,
// with the settings window it opens by itself; against the bare program's one window started the same way and
// drawn in software, as the app draws on that display; RSS and PSS, medians of the samples
// (one of each program per iteration) and their ratios.
// Each app run gets a fresh home, on a private X server (Xvfb, alone or with the
// xcompmgr compositor, or with openbox) and a private session bus.
//
//   app_startup_bench [--app=LABEL:PATH ...] [benchmark flags]
// measures the build's app, or each app given (to compare two builds in one run).
// Medians: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <systemd/sd-bus.h>

#include "AppArguments.hpp"
#include "Median.hpp"
#include "X11Session.hpp"
#include "QuillfenUI/Qt/WindowSurface.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace qtest = quillfen::testing;
using Clock = std::chrono::steady_clock;
using quillfen::bench::median;

namespace {

constexpr auto idleSpan = std::chrono::seconds(5);
constexpr auto windowIdleSpan = std::chrono::seconds(30);
// At least this long after the start, and then until a second passes with little CPU.
constexpr auto managedIdleSpan = std::chrono::seconds(10);
constexpr double restingCpuMs = 20;
constexpr int idleSamples = 5;
// What Qt Quick's software render loop logs once a frame is on the screen.
constexpr std::string_view frameDrawn = "Frame rendered with 'software' renderloop";

// A private X server, with a compositing manager when asked.
class Display {
public:
    enum class Compositor { none, xcompmgr };

    explicit Display(Compositor compositor) {
        qtest::Process::Options server;
        // -noreset: a probe's connection closing before xcompmgr's opens would reset the
        // server, and the reset drops xcompmgr as it connects.
        server.argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        server_ = std::make_unique<qtest::Process>(server);
        const std::string number = server_->readLine();
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        name_ = ":" + number;
        if (compositor == Compositor::xcompmgr) {
            qtest::Process::Options manager;
            manager.argv = {"/usr/bin/xcompmgr", "-n"};
            manager.environment = {{"DISPLAY", name_}};
            compositor_ = std::make_unique<qtest::Process>(manager);
            if (!qtest::waitUntil([&] { return quillfen::ui::compositorOwnsScreen(name_); })) {
                throw std::runtime_error("xcompmgr did not take the screen");
            }
        }
    }
    ~Display() {
        compositor_.reset();
        server_.reset();
    }

    const std::string& name() const { return name_; }

    static Display& of(Compositor compositor) {
        static std::unique_ptr<Display> plain;
        static std::unique_ptr<Display> composited;
        auto& display = compositor == Compositor::none ? plain : composited;
        if (!display) {
            display = std::make_unique<Display>(compositor);
        }
        return *display;
    }

private:
    std::unique_ptr<qtest::Process> server_;
    std::unique_ptr<qtest::Process> compositor_;
    std::string name_;
};

qtest::DbusSession& bus() {
    static qtest::DbusSession session;
    return session;
}

// Watches the bus for a well-known name under a prefix getting an owner; the match is
// active before the program is started.
class NameWatch {
public:
    explicit NameWatch(const std::string& prefix) {
        if (sd_bus_open_user(&bus_) < 0) {
            throw std::runtime_error("no session bus");
        }
        const std::string match = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                  "member='NameOwnerChanged',arg0namespace='" +
                                  prefix + "'";
        if (sd_bus_add_match(bus_, nullptr, match.c_str(), &NameWatch::changed, this) < 0) {
            throw std::runtime_error("cannot watch the bus");
        }
    }
    ~NameWatch() { sd_bus_flush_close_unref(bus_); }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    // When the name got its owner; none when it did not within the limit.
    std::optional<Clock::time_point> waitForOwner(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + limit;
        while (!owned_) {
            const int processed = sd_bus_process(bus_, nullptr);
            if (processed < 0) {
                return std::nullopt;
            }
            if (processed > 0) {
                continue;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return std::nullopt;
            }
            sd_bus_wait(bus_, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
        }
        return owned_;
    }

private:
    static int changed(sd_bus_message* message, void* self, sd_bus_error*) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after && *after) {
            static_cast<NameWatch*>(self)->owned_ = Clock::now();
        }
        return 0;
    }

    sd_bus* bus_ = nullptr;
    std::optional<Clock::time_point> owned_;
};

// Starts the display first, so that no measure includes it.
qtest::Process::Options programOptions(const std::string& path, Display::Compositor compositor) {
    qtest::Process::Options o;
    o.argv = {path};
    o.environment = {{"DISPLAY", Display::of(compositor).name()}, {"QT_QPA_PLATFORM", "xcb"}};
    return o;
}

// Drawn by the software renderer, each frame logged on standard error.
qtest::Process::Options windowOptions(const std::string& path, std::vector<std::string> arguments = {}) {
    auto o = programOptions(path, Display::Compositor::none);
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.environment.insert({"QT_QUICK_BACKEND", "software"});
    o.environment.insert({"QT_LOGGING_RULES", "qt.scenegraph.time.renderloop.debug=true"});
    return o;
}

// The peak resident memory of a running process, in MiB, and its thread count.
std::pair<double, double> peakAndThreads(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double peak = 0;
    double threads = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            peak = std::stod(line.substr(6)) / 1024.0;
        } else if (line.starts_with("Threads:")) {
            threads = std::stod(line.substr(8));
        }
    }
    return {peak, threads};
}

// The resident and proportional set sizes of a running process now, in MiB.
std::pair<double, double> rssAndPss(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    double rss = 0;
    double pss = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Rss:")) {
            rss = std::stod(line.substr(4)) / 1024.0;
        } else if (line.starts_with("Pss:")) {
            pss = std::stod(line.substr(4)) / 1024.0;
        }
    }
    return {rss, pss};
}

// CPU time all threads of a running process have had so far, in ms: a figure that
// other load on the machine moves less than the time it took.
double cpuMilliseconds(pid_t pid) {
    double nanoseconds = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0;
        if (schedstat >> onCpu) {
            nanoseconds += onCpu;
        }
    }
    return nanoseconds / 1e6;
}

// Waits until a started program is ready; when it was, none when it never was.
using Ready = std::optional<Clock::time_point> (*)(qtest::Process& program, NameWatch& watch);

std::optional<Clock::time_point> printsReady(qtest::Process& program, NameWatch&) {
    return program.readLine() == "ready" ? std::optional(Clock::now()) : std::nullopt;
}

std::optional<Clock::time_point> ownsItsName(qtest::Process&, NameWatch& watch) { return watch.waitForOwner(); }

void stop(qtest::Process& program) {
    program.signal(SIGTERM);
    program.finish();
}

void timeToReady(benchmark::State& state, const std::string& path, Ready ready) {
    bus();
    double cpu = 0;
    for (auto _ : state) {
        qtest::TempHome home;
        NameWatch watch("dev.quillfen.Quillfen");
        auto options = programOptions(path, Display::Compositor::none);
        const auto start = Clock::now();
        qtest::Process program(std::move(options));
        const auto at = ready(program, watch);
        if (!at) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*at - start).count());
        cpu += cpuMilliseconds(program.pid());
        stop(program);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void idlePeak(benchmark::State& state, const std::string& path, Ready ready, Display::Compositor compositor) {
    bus();
    for (auto _ : state) {
        qtest::TempHome home;
        NameWatch watch("dev.quillfen.Quillfen");
        auto options = programOptions(path, compositor);
        const auto start = Clock::now();
        qtest::Process program(std::move(options));
        if (!ready(program, watch)) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        // Idle: nothing is asked of it for the rest of the span.
        std::this_thread::sleep_until(start + idleSpan);
        const auto [peak, threads] = peakAndThreads(program.pid());
        const auto [rss, pss] = rssAndPss(program.pid());
        state.counters["peak_MiB"] = peak;
        state.counters["rss_MiB"] = rss;
        state.counters["pss_MiB"] = pss;
        state.counters["threads"] = threads;
        stop(program);
    }
}

// Resident memory 30 s after the start of a program that drew one window.
void windowIdle(benchmark::State& state, const qtest::Process::Options& options) {
    bus();
    for (auto _ : state) {
        qtest::TempHome home;
        const auto start = Clock::now();
        qtest::Process program(options);
        if (!program.waitFor(2, std::string(frameDrawn))) {
            state.SkipWithError("the program drew no window");
            break;
        }
        std::this_thread::sleep_until(start + windowIdleSpan);
        const auto [rss, pss] = rssAndPss(program.pid());
        state.counters["rss_MiB"] = rss;
        state.counters["pss_MiB"] = pss;
        stop(program);
    }
}

quillfen::ui::viewtest::X11Session& managedDisplay() {
    static quillfen::ui::viewtest::X11Session session;
    return session;
}

// Until the program's start-up work is over: the span, then a second with little CPU.
bool comesToRest(pid_t pid, Clock::time_point start) {
    std::this_thread::sleep_until(start + managedIdleSpan);
    for (const auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
        const double before = cpuMilliseconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (cpuMilliseconds(pid) - before < restingCpuMs) {
            return true;
        }
    }
    return false;
}

// The environment a person's session gives a program: none of Qt's choices made for it.
qtest::Process::Options asStarted(std::vector<std::string> argv) {
    qtest::Process::Options o;
    o.argv = std::move(argv);
    o.environment = {{"DISPLAY", managedDisplay().display()},
                     {"QT_QPA_PLATFORM", std::nullopt},
                     {"QT_QUICK_BACKEND", std::nullopt},
                     {"QT_XCB_GL_INTEGRATION", std::nullopt},
                     {"QT_LOGGING_RULES", std::nullopt}};
    return o;
}

enum class Launch { later, first };

void idleAgainstBareWindow(benchmark::State& state, const std::string& path, Launch launch) {
    bus();
    managedDisplay();
    std::vector<double> appRss;
    std::vector<double> appPss;
    std::vector<double> bareRss;
    std::vector<double> barePss;
    for (auto _ : state) {
        {
            qtest::TempHome home;
            auto options = asStarted({BARE_QT_APP, "--window"});
            // The renderer the app takes on a display without a compositor.
            options.environment["QT_QUICK_BACKEND"] = "software";
            const auto start = Clock::now();
            qtest::Process bare(std::move(options));
            if (bare.readLine() != "ready" || !comesToRest(bare.pid(), start)) {
                state.SkipWithError("the bare program did not come to rest");
                break;
            }
            const auto [rss, pss] = rssAndPss(bare.pid());
            bareRss.push_back(rss);
            barePss.push_back(pss);
            stop(bare);
        }
        {
            qtest::TempHome home;
            // Past the first launch, which opens the settings window.
            if (launch == Launch::later) {
                quillfen::platform::Defaults{std::string(quillfen::platform::Defaults::appDomain),
                                             home.config() / "quillfen/defaults"}
                    .set("settingsShownOnce", true);
            }
            NameWatch watch("dev.quillfen.Quillfen");
            const auto start = Clock::now();
            qtest::Process app(asStarted({path}));
            if (!watch.waitForOwner() || !comesToRest(app.pid(), start)) {
                state.SkipWithError("the app did not come to rest");
                break;
            }
            const auto [rss, pss] = rssAndPss(app.pid());
            appRss.push_back(rss);
            appPss.push_back(pss);
            stop(app);
        }
    }
    if (appPss.empty() || barePss.empty()) {
        return;
    }
    state.counters["app_rss_MiB"] = median(appRss);
    state.counters["app_pss_MiB"] = median(appPss);
    state.counters["bare_rss_MiB"] = median(bareRss);
    state.counters["bare_pss_MiB"] = median(barePss);
    state.counters["rss_ratio"] = median(appRss) / median(bareRss);
    state.counters["pss_ratio"] = median(appPss) / median(barePss);
}

// The first frame of the bare program's one window, from its start.
std::optional<double> bareWindowSeconds() {
    auto options = windowOptions(BARE_QT_APP, {"--window"});
    const auto start = Clock::now();
    qtest::Process program(std::move(options));
    if (!program.waitFor(2, std::string(frameDrawn))) {
        return std::nullopt;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    stop(program);
    return took;
}

void bareFirstFrame(benchmark::State& state) {
    bus();
    for (auto _ : state) {
        qtest::TempHome home;
        const auto took = bareWindowSeconds();
        if (!took) {
            state.SkipWithError("the program drew no window");
            break;
        }
        state.SetIterationTime(*took);
    }
}

// A running app, past its first launch, is started again: from that start to the settings
// window's first frame, drawn by the running app.
void secondStartWindow(benchmark::State& state, const std::string& path) {
    bus();
    double windowTotal = 0;
    double bareTotal = 0;
    double cpu = 0;
    for (auto _ : state) {
        qtest::TempHome home;
        const auto bare = bareWindowSeconds();
        quillfen::platform::Defaults{std::string(quillfen::platform::Defaults::appDomain),
                                     home.config() / "quillfen/defaults"}
            .set("settingsShownOnce", true);
        NameWatch watch("dev.quillfen.Quillfen");
        qtest::Process running(windowOptions(path));
        if (!bare || !watch.waitForOwner()) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        // Started a while ago: what it does once after its start is over.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpuBefore = cpuMilliseconds(running.pid());
        const auto start = Clock::now();
        qtest::Process second(windowOptions(path));
        if (!running.waitFor(2, std::string(frameDrawn))) {
            state.SkipWithError("the running app drew no window");
            break;
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        cpu += cpuMilliseconds(running.pid()) - cpuBefore;
        second.finish();
        stop(running);
        state.SetIterationTime(took);
        windowTotal += took;
        bareTotal += *bare;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = windowTotal / n * 1e3;
    state.counters["rectangle_ms"] = bareTotal / n * 1e3;
    state.counters["ratio"] = windowTotal / bareTotal;
    state.counters["running_cpu_ms"] = cpu / n;
}

void registerAll(const std::vector<quillfen::bench::App>& apps) {
    using Compositor = Display::Compositor;
    benchmark::RegisterBenchmark("BM_BareQt/reachesItsEventLoop",
                                 [](benchmark::State& s) { timeToReady(s, BARE_QT_APP, printsReady); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_BareQt/idlePeak",
                                 [](benchmark::State& s) { idlePeak(s, BARE_QT_APP, printsReady, Compositor::none); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_BareQt/windowIdle30s",
                                 [](benchmark::State& s) { windowIdle(s, windowOptions(BARE_QT_APP, {"--window"})); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_BareQt/windowFirstFrame", bareFirstFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    for (const auto& app : apps) {
        benchmark::RegisterBenchmark(("BM_App/" + app.label + "/settingsShownIdle30s").c_str(),
                                     [path = app.path](benchmark::State& s) { windowIdle(s, windowOptions(path)); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("BM_App/" + app.label + "/secondStartSettingsDrawn").c_str(),
                                     [path = app.path](benchmark::State& s) { secondStartWindow(s, path); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_App/" + app.label + "/ownsItsBusName").c_str(),
                                     [path = app.path](benchmark::State& s) { timeToReady(s, path, ownsItsName); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        for (const auto& [suffix, launch] : {std::pair{"idleAgainstBareWindow", Launch::later},
                                             std::pair{"firstLaunchIdleAgainstBareWindow", Launch::first}}) {
            benchmark::RegisterBenchmark(("BM_App/" + app.label + "/" + suffix).c_str(),
                                         [path = app.path, launch = launch](benchmark::State& s) {
                                             idleAgainstBareWindow(s, path, launch);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(idleSamples);
        }
        for (const auto& [suffix, compositor] :
             {std::pair{"idlePeak", Compositor::none}, std::pair{"idlePeakComposited", Compositor::xcompmgr}}) {
            benchmark::RegisterBenchmark(("BM_App/" + app.label + "/" + suffix).c_str(),
                                         [path = app.path, compositor = compositor](benchmark::State& s) {
                                             idlePeak(s, path, ownsItsName, compositor);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto apps = quillfen::bench::appArguments(argc, argv, QUILLFEN_APP);
    if (!apps) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    registerAll(*apps);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

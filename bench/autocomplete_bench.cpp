// The popup's road: from an edit frame written into a shell's up pipe to the popup frame
// read back from its down pipe, through the real hub, event pump, controller, engine and
// text presenter, at 20 keystrokes per second on a spec of 150 subcommands. The baseline,
// measured in the same iterations at the same pace, is a bare FIFO round trip through an
// echo thread: one frame written, echoed and read back.
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenAutocomplete/EventPump.hpp"
#include "platform/Executors.hpp"
#include "QuillfenAutocomplete/TextPresenter.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "platform/EventLoop.hpp"
#include "platform/Posix.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "testing/TempHome.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn takes the child's environment as an argument, so this pointer is needed to hand the
// benchmark's own variables to the sleep process.
extern char** environ;

using namespace quillfen;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// An iteration waits for two of these steps, one before the echo and one before the edit, so 400
// iterations take about 40 seconds.
constexpr auto keystroke = std::chrono::milliseconds(50); // 20 per second

// Writes the index and one spec with subcommands sub000 to sub149. The edits in the benchmark
// depend on these names: "sub07" is a prefix of ten of them, sub070 to sub079, while "sub077" is
// one of them in full.
fs::path writeSpecs(const fs::path& folder) {
    std::string subcommands;
    for (int i = 0; i < 150; ++i) {
        // The separator goes before each element but the first, which keeps the JSON array free of
        // a trailing comma. Padding to three digits turns 7 into sub007.
        subcommands += fmt::format("{}{{\"name\": \"sub{:03}\", \"description\": \"Subcommand number {}\"}}",
                                   i ? ", " : "", i, i);
    }
    testing::writeFile(folder / "index.json", R"({"completions": ["tool"], "descriptions": {}})");
    testing::writeFile(folder / "tool.json", R"({"name": "tool", "subcommands": [)" + subcommands + "]}");
    return folder;
}

// Waits for a whole frame on a non-blocking descriptor; its fields, or none after 10 s.
std::optional<std::vector<std::string>> readFrame(int fd, protocol::FrameDecoder& decoder) {
    char buffer[65536];
    // The limit covers the whole wait, retries included. poll gives up after one second at most so
    // that the loop can look at the clock again.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so a read that finds nothing returns at once and the
        // loop goes back to poll.
        if (n <= 0) {
            continue;
        }
        auto frames = decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (!frames.empty()) {
            // If one read completes several frames, the last is returned and the earlier ones are
            // dropped.
            return frames.back();
        }
    }
    return std::nullopt;
}

// Two FIFOs and a thread that echoes every byte from one into the other.
class EchoPipes {
public:
    explicit EchoPipes(const fs::path& folder) {
        const auto in = (folder / "echo.in").string();
        const auto out = (folder / "echo.out").string();
        ::mkfifo(in.c_str(), 0600);
        ::mkfifo(out.c_str(), 0600);
        // On Linux, opening a FIFO for both reading and writing does not wait for a peer, and the
        // descriptor itself counts as a writer, so the reader sees no end of file. This end stays
        // blocking because the thread sleeps in read; the other is non-blocking, as readFrame
        // expects.
        in_ = platform::UniqueFd(::open(in.c_str(), O_RDWR | O_CLOEXEC));
        out_ = platform::UniqueFd(::open(out.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        // Started last, since the thread uses both descriptors from its first read.
        thread_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(in_.get(), buffer, sizeof buffer)) > 0;) {
                // A read of exactly one zero byte is the destructor's signal to stop, and it is
                // not echoed.
                if (n == 1 && buffer[0] == 0) {
                    return;
                }
                platform::writeAll(out_.get(), std::string_view(buffer, static_cast<std::size_t>(n)));
            }
        });
    }
    // End of file cannot end the thread while in_ holds the write side open, so a byte has to. The
    // join must finish before the members go: destroying a joinable std::thread terminates the
    // program.
    ~EchoPipes() {
        platform::writeAll(in_.get(), std::string_view("\0", 1));
        thread_.join();
    }
    bool roundTrip(const std::string& frame) {
        platform::writeAll(in_.get(), frame);
        return readFrame(out_.get(), decoder_).has_value();
    }

private:
    platform::UniqueFd in_;
    platform::UniqueFd out_;
    protocol::FrameDecoder decoder_;
    std::thread thread_;
};

// Takes the values by copy, so sorting leaves the caller's order alone, and rounds to the nearest
// rank. With 400 values, p = 0.99 gives 395.01 + 0.5, so index 395. The values must not be empty,
// or size() - 1 wraps around.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void BM_EditToPopupFrame(benchmark::State& state) {
    testing::TempHome home;
    const fs::path specs = writeSpecs(home.root() / "specs");
    const hub::ChannelDirectory dir = hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();

    // A sleeping process supplies a live process id for the shell's side. Its 600 seconds outlast
    // the paced run, and it is killed at the end.
    pid_t shellPid = -1;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {sleepPath, seconds, nullptr};
    if (posix_spawn(&shellPid, sleepPath, nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("spawn failed");
        return;
    }
    const auto upPath = dir.pipePath(shellPid, hub::ChannelDirectory::Direction::up);
    const auto downPath = dir.pipePath(shellPid, hub::ChannelDirectory::Direction::down);
    ::mkfifo(upPath.c_str(), 0600);
    ::mkfifo(downPath.c_str(), 0600);
    // Both pipes are opened before the hub starts, and read-write, so neither open waits for the
    // hub.
    platform::UniqueFd up(::open(upPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    platform::UniqueFd down(::open(downPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    protocol::FrameDecoder decoder;
    EchoPipes echo(home.root());
    std::vector<double> latencies;
    std::vector<double> baseline;
    {
        hub::SessionHub sessions(dir);
        sessions.start();
        platform::EventLoop mainLoop;
        // The loop runs on a thread of its own, which leaves this one free to block in readFrame
        // while events are handled.
        mainLoop.startThread("bench.main");
        platform::EventLoopExecutor main(mainLoop);
        platform::QueueExecutor work("quillfen.complete");
        auto store = std::make_shared<completion::SpecStore>(specs);
        auto engine = std::make_shared<completion::CompletionEngine>(store, nullptr, 200, home.paths());
        auto controller = autocomplete::AutocompleteController::make({
            .engine = engine,
            .ownerPID = static_cast<std::int32_t>(::getpid()),
            .workingDirectory = [](std::int32_t) -> std::optional<std::string> { return std::nullopt; },
            .commandsWithoutPopup = [] { return std::set<std::string>{}; },
            .commandAliases = [] { return std::map<std::string, std::string>{}; },
            .completesCommandNames = [] { return true; },
            .usage = nullptr,
            .learning = [] { return completion::UsageLearning::runs; },
            .isEnabled = [] { return true; },
            .presenter = std::make_shared<autocomplete::TextPresenter>([](const std::string& line) {
                benchmark::DoNotOptimize(line.data());
            }),
            .send = [&](const protocol::AppMessage& m, std::int32_t pid) { return sessions.send(m, pid); },
            .main = main,
            .work = work,
        });
        // The controller receives done along with the event, so it decides when the event counts
        // as handled.
        autocomplete::EventPump pump(
            sessions.events(), main,
            [&](const hub::HubEvent& event, std::function<void()> done) { controller->handle(event, std::move(done)); },
            [] {});

        auto write = [&](const std::vector<std::string>& fields) {
            platform::writeAll(up.get(), protocol::Frame{fields}.encode());
        };
        // Attached: introduced. Then hello.
        if (!readFrame(down.get(), decoder)) {
            // There is no return here because the child must still be killed. A skipped state runs
            // no iterations, so control falls through to the cleanup and then leaves at the check
            // for empty samples.
            state.SkipWithError("not introduced");
        }
        write({"H", std::to_string(shellPid), "/dev/pts/1", "zsh", "5.9", ""});

        // Each keystroke flips the popup state, so each gets a popup frame: a partial word
        // routes Enter, a complete one before a blank does not.
        std::uint64_t seq = 0;
        // Wake-up times are counted from this point, not from the end of the previous work, so the
        // time a round trip takes does not stretch the pace.
        auto next = Clock::now();
        for (auto _ : state) {
            next += keystroke;
            std::this_thread::sleep_until(next);
            // Has the same fields as a real edit, so both paths carry frames of similar size. It
            // goes only through the echo pipes, never to the hub.
            const std::string frame = protocol::Frame{{"E", "0", "start", "main", "tool sub07", "", "0"}}.encode();
            auto t0 = Clock::now();
            if (!echo.roundTrip(frame)) {
                state.SkipWithError("echo failed");
                break;
            }
            baseline.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

            next += keystroke;
            std::this_thread::sleep_until(next);
            // Odd numbers send "tool sub07" with nothing after it, even ones "tool sub077" with a
            // blank after it.
            const bool partial = ++seq % 2 == 1;
            t0 = Clock::now();
            write({"E", std::to_string(seq), "start", "main", partial ? "tool sub07" : "tool sub077", partial ? "" : " ",
                   "0"});
            auto popup = readFrame(down.get(), decoder);
            const auto elapsed = Clock::now() - t0;
            // The third field must flip with each keystroke, so a frame left over from the
            // previous one fails this check instead of being timed as the answer.
            if (!popup || popup->size() != 4 || (*popup)[1] != "1" || (*popup)[2] != (partial ? "1" : "0")) {
                state.SkipWithError("no popup frame of the expected state");
                break;
            }
            latencies.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
            // Manual time is given in seconds, while the samples kept for the percentiles are in
            // microseconds.
            state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        }
        // Stops the hub while the controller, pump and executors its events reach still exist;
        // they are destroyed at the end of this block.
        sessions.stop();
    }
    ::kill(shellPid, SIGKILL);
    ::waitpid(shellPid, nullptr, 0);
    // An early failure can leave either list empty, and percentile needs at least one value.
    if (latencies.empty() || baseline.empty()) {
        return;
    }
    const double p50 = percentile(latencies, 0.5);
    const double p99 = percentile(latencies, 0.99);
    const double base50 = percentile(baseline, 0.5);
    const double base99 = percentile(baseline, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["fifo_p50_us"] = base50;
    state.counters["fifo_p99_us"] = base99;
    // Ratios to the bare FIFO make runs on different machines easier to compare: 300 us against 20
    // us gives 15.
    state.counters["p50_x_fifo"] = p50 / base50;
    state.counters["p99_x_fifo"] = p99 / base99;
}
// The count is fixed because the sleeps are not part of the manual time, so the library would
// otherwise choose its count from the short latencies alone. With 400 samples, four lie beyond the
// p99 index.
BENCHMARK(BM_EditToPopupFrame)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

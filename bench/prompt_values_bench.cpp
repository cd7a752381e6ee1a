// The git probe and the prompt-values service under load.
// - GitProbe.status on a repository of 20,000 files with a few changes, against a bare
//   `git status --porcelain=v2` in the same environment, run before it in every
//   iteration: the probe's extra cost is its filter listing run and its parsing (goal:
//   "vs_bare", the median ratio, at most 1.2).
// - A burst of 50 shells each sending 10 requests back to back while git is slow: the
//   latency of each shell's newest answer, and how many stale answers went out (goal 0).
#include "QuillfenPrompt/GitProbe.hpp"
#include "QuillfenPrompt/PromptService.hpp"
#include "QuillfenPrompt/tests/GitRepo.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include "Median.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;
using namespace quillfen;
using namespace quillfen::prompt;

namespace {

constexpr int folders = 200;
constexpr int filesPerFolder = 100;

// One large repository for the whole run.
struct LargeRepository {
    testing::TempHome home;
    fs::path root = home.tmp() / "large";

    LargeRepository() {
        fs::create_directories(root);
        testrepo::git(root, {"init", "-q"});
        for (int d = 0; d < folders; ++d) {
            for (int f = 0; f < filesPerFolder; ++f) {
                testrepo::write(root / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".txt"),
                                "file " + std::to_string(d * filesPerFolder + f) + "\n");
            }
        }
        testrepo::git(root, {"add", "-A"});
        testrepo::git(root, {"commit", "-qm", "files"});
        for (int i = 0; i < 10; ++i) {
            testrepo::write(root / ("d" + std::to_string(i * 7)) / "f3.txt", "changed\n");
        }
        for (int i = 0; i < 5; ++i) {
            testrepo::write(root / ("new" + std::to_string(i) + ".txt"), "new\n");
        }
        testrepo::git(root, {"add", "d0"});
        testrepo::git(root, {"status", "-s"}); // a fresh index, as a repository in use has
    }
};

LargeRepository& large() {
    static LargeRepository repository;
    return repository;
}

// Each iteration runs the bare status, then the probe, in the same environment; the time
// reported is the probe's, "vs_bare" the median of the iterations' ratios (goal: <= 1.2).
void BM_GitProbeStatus(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto environment = GitProbe::baseEnvironment(platform::UserPaths::current());
    const GitProbe probe{GitProbe::findExecutable(), 30, environment};
    const std::string folder = large().root.string();
    platform::SubprocessOptions options;
    options.argv = {"/usr/bin/git", "status", "--porcelain=v2"};
    options.workingDirectory = large().root;
    options.environment = platform::environmentEntries(environment);
    std::vector<double> probeTimes, bareTimes, ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto result = platform::Subprocess::run(options);
        const auto t1 = Clock::now();
        auto status = probe.status(folder);
        const auto t2 = Clock::now();
        if (!result.succeeded() || !status || status.value().modified == 0) {
            state.SkipWithError("no status");
            break;
        }
        benchmark::DoNotOptimize(status);
        const double bare = std::chrono::duration<double>(t1 - t0).count();
        const double probed = std::chrono::duration<double>(t2 - t1).count();
        bareTimes.push_back(bare);
        probeTimes.push_back(probed);
        ratios.push_back(probed / bare);
        state.SetIterationTime(probed);
    }
    state.counters["probe_ms"] = bench::median(probeTimes) * 1e3;
    state.counters["bare_ms"] = bench::median(bareTimes) * 1e3;
    state.counters["vs_bare"] = bench::median(ratios);
}
BENCHMARK(BM_GitProbeStatus)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// 50 shells, 10 requests each, git taking 100 ms per run.
void BM_BurstOfRequests(benchmark::State& state) {
    constexpr int shells = 50;
    constexpr std::uint64_t requests = 10;
    testing::TempHome home;
    const fs::path repo = testrepo::make(home.tmp() / "repo");
    const fs::path slowGit = home.tmp() / "git";
    testrepo::writeScript(slowGit, "#!/bin/sh\nsleep 0.1\nexec /usr/bin/git \"$@\"\n");

    std::mutex mutex;
    std::condition_variable answered;
    int newest = 0;
    std::int64_t stale = 0;
    std::vector<std::chrono::steady_clock::time_point> sentAt(shells);
    double latencySum = 0, latencyMax = 0;
    std::int64_t latencyCount = 0;

    PromptService service(GitProbe{slowGit, 30, GitProbe::baseEnvironment(platform::UserPaths::current())}, [&](const protocol::AppMessage& message, std::int32_t pid) {
        const auto serial = std::get<protocol::AppMessage::Values>(message.value()).serial;
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex);
        if (serial % requests != 0) {
            ++stale;
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(now - sentAt[static_cast<size_t>(pid - 1)]).count();
        latencySum += ms;
        latencyMax = std::max(latencyMax, ms);
        ++latencyCount;
        ++newest;
        answered.notify_all();
    });
    std::uint64_t round = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            newest = 0;
        }
        for (std::uint64_t r = 1; r <= requests; ++r) {
            for (int pid = 1; pid <= shells; ++pid) {
                if (r == requests) {
                    std::lock_guard lock(mutex);
                    sentAt[static_cast<size_t>(pid - 1)] = std::chrono::steady_clock::now();
                }
                service.handle(hub::HubEvent::message(pid, protocol::ValueRequest{round * requests + r, repo.string(), {"git"}}, 0));
            }
        }
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return newest == shells; });
        ++round;
    }
    state.counters["newest_ms_mean"] = latencyCount ? latencySum / static_cast<double>(latencyCount) : 0;
    state.counters["newest_ms_max"] = latencyMax;
    state.counters["stale_replies"] = static_cast<double>(stale);
}
BENCHMARK(BM_BurstOfRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();

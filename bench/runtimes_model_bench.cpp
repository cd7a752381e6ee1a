// A 200 MiB Node.js install from the loopback mirror driven through the runtimes model
// (quillfen-runtimes-testbed with --json, its event lines read and applied as they
// arrive) against the same install run on the command line in the same run. The model
// should add no copying or polling cost: goal at most 1.05 times the command line.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/TestMain.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/e2e/NodeMirror.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace quillfen::runtimesclient;

namespace {

constexpr size_t kPayload = 200u << 20;

std::string testbed() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() /
            "Quillfen.app/Contents/MacOS/quillfen-runtimes-testbed")
        .string();
}

struct Fixture {
    fs::path base = fs::temp_directory_path() / ("quillfen-model-bench-" + std::to_string(::getpid()));
    std::unique_ptr<testkit::NodeMirror> mirror;
    // Size of the packed archive, not of kPayload. Both benchmarks use it for their rates, so the
    // figures share one base.
    size_t archiveBytes = 0;

    Fixture() {
        fs::create_directories(base);
        mirror = std::make_unique<testkit::NodeMirror>(base / "mirror");
        mirror->makeArchive(kPayload);
        mirror->publishFile(mirror->archivePath());
        archiveBytes = fs::file_size(mirror->archivePath());
        ::setenv("QUILLFEN_TESTBED_CONFIG", mirror->settings().c_str(), 1);
        ::setenv("QUILLFEN_RUNTIMES", mirror->store().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        ::unsetenv("GITHUB_TOKEN");
    }
    ~Fixture() { fs::remove_all(base); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_InstallThroughTheModel(benchmark::State& state) {
    auto& f = fixture();
    // Declared before the model that is given it, so it is destroyed after the model.
    testkit::TestMain main;
    auto paths = quillfen::platform::UserPaths::current();
    RuntimesModel model(RuntimesHelper(testbed(), paths), main, paths);
    size_t events = 0;
    model.installs.changed.connect([&] { ++events; });
    for (auto _ : state) {
        state.PauseTiming();
        // Both benchmarks empty the store outside the timing, so each install begins from the same
        // state and does the full work.
        fs::remove_all(f.mirror->store());
        state.ResumeTiming();
        model.beginInstall(RuntimeTool::node, "22.11.0");
        // beginInstall returns before the install is done, so the loop runs the test's main queue
        // until the list of installs is empty. An empty list alone does not prove success, so the
        // errors are checked too.
        if (!main.runUntil([&] { return model.installs->empty(); }, std::chrono::minutes(10)) ||
            !model.errors->empty()) {
            state.SkipWithError("the install failed");
            break;
        }
        // Waiting for the reload also keeps it from reading the store while the next iteration
        // deletes it.
        state.PauseTiming();
        // The reload that follows an install is not part of the install.
        main.runUntil([&] { return !model.refreshes().running(); });
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.archiveBytes));
    // Average number of change signals from the installs list per install, which shows how often
    // the model woke its listeners.
    state.counters["model_updates"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

void BM_InstallOnTheCommandLine(benchmark::State& state) {
    auto& f = fixture();
    std::string program = testbed();
    // The same tool and version as beginInstall is given in the other benchmark. argv points into
    // these strings, so the vector must not change after the pointers are taken.
    std::vector<std::string> args{program, "install", "node", "22.11.0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.mirror->store());
        state.ResumeTiming();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the installer");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An install that stops early would count as a fast one, so anything but a clean exit with
        // 0 ends the benchmark.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the install failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.archiveBytes));
}

} // namespace

// The pair is registered twice in alternation, so a drift in the machine's speed or a warmer file
// cache shows up as a difference between the two rounds and is not mistaken for the model's cost.
// With the goal of 1.05, a command line time of 2.00 s allows the model 2.10 s.
BENCHMARK(BM_InstallOnTheCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_InstallThroughTheModel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_InstallOnTheCommandLine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_InstallThroughTheModel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();

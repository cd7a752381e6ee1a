// Start-up cost of quillfen-runtimes' quick commands against /bin/true as the baseline:
// `current` from a 20-deep folder with pins at several levels, and `exec -- /bin/true`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtimes/tests/FakeInstall.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path base;
    fs::path deep;
    std::string program;

    Tree() {
        base = fs::temp_directory_path() / ("quillfen-runtimes-bench-" + std::to_string(::getpid()));
        fs::path root = base / "store";
        ::setenv("QUILLFEN_RUNTIMES", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        deep = base / "project";
        for (int level = 0; level < 20; ++level) {
            std::string name = "d";
            name += std::to_string(level);
            deep /= name;
            fs::create_directories(deep);
            if (level % 5 == 0) {
                std::ofstream(deep / ".tool-versions") << "# level " << level << "\nnode 22\npython 3.13\n";
            }
        }
        std::ofstream(deep / ".nvmrc") << "v22\n";
        std::ofstream(base / "project" / "d0" / ".python-version") << "3.13\n";
        quillfen::runtimes::testkit::fakeInstall(root, "node", "22.11.0");
        quillfen::runtimes::testkit::fakeInstall(root, "python", "3.13.1");
        program = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "Quillfen.app/Contents/MacOS/quillfen-runtimes")
                      .string();
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

void runOnce(benchmark::State& state, const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("spawn failed");
    } else {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the command failed");
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Runs /bin/true and the command one after the other in every iteration, so both see
// the same machine. The reported time is the command's; "overhead_ms" is what it costs
// beyond starting a process at all, "vs_true" the ratio of the two.
void againstTrue(benchmark::State& state, const std::vector<std::string>& args) {
    using Clock = std::chrono::steady_clock;
    Clock::duration baseline{};
    Clock::duration command{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        runOnce(state, {"/bin/true"}, tree().deep);
        auto t1 = Clock::now();
        runOnce(state, args, tree().deep);
        auto t2 = Clock::now();
        baseline += t1 - t0;
        command += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double n = static_cast<double>(state.iterations());
    state.counters["overhead_ms"] = std::chrono::duration<double, std::milli>(command - baseline).count() / n;
    state.counters["vs_true"] = std::chrono::duration<double>(command).count() / std::chrono::duration<double>(baseline).count();
}

void BM_BinTrue(benchmark::State& state) {
    for (auto _ : state) {
        runOnce(state, {"/bin/true"}, tree().deep);
    }
}
BENCHMARK(BM_BinTrue)->Unit(benchmark::kMillisecond);

void BM_CurrentFromDeepFolder(benchmark::State& state) {
    againstTrue(state, {tree().program, "current"});
}
BENCHMARK(BM_CurrentFromDeepFolder)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ExecBinTrue(benchmark::State& state) {
    againstTrue(state, {tree().program, "exec", "--", "/bin/true"});
}
BENCHMARK(BM_ExecBinTrue)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();

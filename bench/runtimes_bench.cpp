// Start-up cost of quillfen-runtimes' quick commands against /bin/true as the baseline:
// `current` from a 20-deep folder with pins at several levels, and `exec -- /bin/true`.
// The program measured is the static one the bundle ships, as a shell starts it.
// --app=LABEL:PATH names a quillfen-runtimes program to measure (any number of times, to
// compare builds in one run).
#include "AppArguments.hpp"
#include "CpuModel.hpp"
#include "Median.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

struct Usage {
    double cpuSeconds = 0; // user and system time
    double faults = 0;     // minor page faults
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs the command to its end; what it used.
Usage runOnce(benchmark::State& state, const std::vector<std::string>& args, const fs::path& cwd) {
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
    Usage used;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("spawn failed");
    } else {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the command failed");
        }
        used = {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
    }
    posix_spawn_file_actions_destroy(&actions);
    return used;
}

// Runs /bin/true and the command one after the other in every iteration, so both see
// the same machine. The reported time is the command's median; "true_ms" the median of
// /bin/true, "overhead_ms" what the command costs beyond starting a process at all, and
// "vs_true" the median of the iterations' ratios. On a loaded machine the clock moves with
// the load far more than the processes' own processor time ("cpu_vs_true", the median
// ratio of the two processes' user and system time) and their page faults ("faults",
// "true_faults"; each costs tens of microseconds on a virtual machine).
void againstTrue(benchmark::State& state, const std::vector<std::string>& args) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> baseline, command, ratios, cpuRatios, faults, trueFaults;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const Usage base = runOnce(state, {"/bin/true"}, tree().deep);
        auto t1 = Clock::now();
        const Usage run = runOnce(state, args, tree().deep);
        auto t2 = Clock::now();
        const double b = std::chrono::duration<double>(t1 - t0).count();
        const double c = std::chrono::duration<double>(t2 - t1).count();
        baseline.push_back(b);
        command.push_back(c);
        ratios.push_back(c / b);
        if (base.cpuSeconds > 0) {
            cpuRatios.push_back(run.cpuSeconds / base.cpuSeconds);
        }
        faults.push_back(run.faults);
        trueFaults.push_back(base.faults);
        state.SetIterationTime(c);
    }
    using quillfen::bench::median;
    const double b = median(baseline);
    const double c = median(command);
    state.counters["command_ms"] = c * 1e3;
    state.counters["true_ms"] = b * 1e3;
    state.counters["overhead_ms"] = (c - b) * 1e3;
    state.counters["vs_true"] = median(ratios);
    state.counters["cpu_vs_true"] = median(cpuRatios);
    state.counters["faults"] = median(faults);
    state.counters["true_faults"] = median(trueFaults);
}

} // namespace

int main(int argc, char** argv) {
    quillfen::bench::addCpuModel();
    benchmark::Initialize(&argc, argv);
    const auto programs = quillfen::bench::appArguments(argc, argv, tree().program);
    if (!programs) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const auto& p : *programs) {
        benchmark::RegisterBenchmark(("CurrentFromDeepFolder/" + p.label).c_str(), [p](benchmark::State& state) {
            againstTrue(state, {p.path, "current"});
        })->Unit(benchmark::kMillisecond)->UseManualTime();
        benchmark::RegisterBenchmark(("ExecBinTrue/" + p.label).c_str(), [p](benchmark::State& state) {
            againstTrue(state, {p.path, "exec", "--", "/bin/true"});
        })->Unit(benchmark::kMillisecond)->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

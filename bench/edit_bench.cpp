// One `toml set` and one `jsonc set` on a 1 MiB configuration file, each against `cp` of
// the same file as the baseline: both read and write the whole file once, so the ratio
// shows what parsing, editing and the synced atomic rename add. --app=LABEL:PATH names a
// quillfen-runtimes program to measure (any number of times, to compare builds in one run).
// "faults" counts the set's minor page faults: on a virtual machine each costs tens of
// microseconds, so the memory an edit touches shows in its time. "cpu_vs_cp" is the ratio
// of the two commands' own CPU time, which a loaded machine disturbs less than the clock.
#include "AppArguments.hpp"
#include "CpuModel.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 1 << 20;

struct Files {
    fs::path base;
    fs::path toml;
    fs::path json;

    Files() {
        base = fs::temp_directory_path() / ("quillfen-edit-bench-" + std::to_string(::getpid()));
        fs::create_directories(base);
        toml = base / "config.toml";
        json = base / "settings.json";
        std::string t = "# A large configuration\ntitle = \"bench\"\n";
        for (int i = 0; t.size() < kFileSize; ++i) {
            t += "\n# section " + std::to_string(i) + "\n[table" + std::to_string(i) + "]\nname = \"value " +
                 std::to_string(i) + "\"  # a comment\nlist = [1, 2, 3]\ninline = { a = 1, b = 'two' }\nwhen = 1979-05-27T07:32:00Z\n";
        }
        std::ofstream(toml) << t;
        std::string j = "// A large settings file\n{\n";
        for (int i = 0; j.size() < kFileSize; ++i) {
            j += "  // member " + std::to_string(i) + "\n  \"key" + std::to_string(i) +
                 "\": {\"name\": \"value\", \"list\": [1, 2, 3], \"on\": true}, /* note */\n";
        }
        j += "  \"last\": 0\n}\n";
        std::ofstream(json) << j;
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

struct Usage {
    long faults = 0;
    double cpuSeconds = 0;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs the command to its end; what it used.
Usage runOnce(benchmark::State& state, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("spawn failed");
        return {};
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("the command failed");
    }
    return {usage.ru_minflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Every iteration copies the file with cp, then sets one key in it; the time reported is
// the set's, "vs_cp" the ratio of the two.
void againstCp(benchmark::State& state, const std::string& program, const std::string& kind, const fs::path& file,
               const std::string& key) {
    using Clock = std::chrono::steady_clock;
    Clock::duration baseline{};
    Clock::duration command{};
    fs::path copy = file;
    copy += ".copy";
    int n = 0;
    long faults = 0;
    double cpCpu = 0;
    double setCpu = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        cpCpu += runOnce(state, {"/bin/cp", file.string(), copy.string()}).cpuSeconds;
        auto t1 = Clock::now();
        const Usage set = runOnce(state, {program, kind, "set", file.string(), key, std::to_string(++n)});
        faults += set.faults;
        setCpu += set.cpuSeconds;
        auto t2 = Clock::now();
        baseline += t1 - t0;
        command += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["cp_ms"] = std::chrono::duration<double, std::milli>(baseline).count() / state.iterations();
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    state.counters["cpu_vs_cp"] = cpCpu > 0 ? setCpu / cpCpu : 0;
    state.counters["vs_cp"] = std::chrono::duration<double>(command).count() / std::chrono::duration<double>(baseline).count();
}

} // namespace

int main(int argc, char** argv) {
    quillfen::bench::addCpuModel();
    benchmark::Initialize(&argc, argv);
    const auto programs = quillfen::bench::appArguments(
        argc, argv,
        (fs::canonical("/proc/self/exe").parent_path().parent_path() / "Quillfen.app/Contents/MacOS/quillfen-runtimes")
            .string());
    if (!programs) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const auto& p : *programs) {
        benchmark::RegisterBenchmark(("TomlSet1MiB/" + p.label).c_str(), [p](benchmark::State& state) {
            againstCp(state, p.path, "toml", files().toml, "table500.name");
        })->Unit(benchmark::kMillisecond)->UseManualTime();
        benchmark::RegisterBenchmark(("JsoncSet1MiB/" + p.label).c_str(), [p](benchmark::State& state) {
            againstCp(state, p.path, "jsonc", files().json, "key500");
        })->Unit(benchmark::kMillisecond)->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

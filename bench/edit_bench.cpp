// One `toml set` and one `jsonc set` on a 1 MiB configuration file, each against a synced
// copy of the same file as the baseline (`dd conv=fsync`: one program that reads the file,
// writes it whole and waits for the disk, as the edit does before its rename), so the
// ratio "vs_synced_copy" shows what starting the tool, parsing and editing add. `cp`,
// which does not wait for the disk, is timed too ("vs_cp"). Every figure is the median of
// the iterations, each of which runs the three programs one after the other. --app=LABEL:PATH names a
// quillfen-runtimes program to measure (any number of times, to compare builds in one run).
// "faults" counts the set's minor page faults: on a virtual machine each costs tens of
// microseconds, so the memory an edit touches shows in its time. "cpu_vs_..." is the ratio
// of the commands' own CPU time, which a loaded machine disturbs less than the clock.
#include "AppArguments.hpp"
#include "CpuModel.hpp"
#include "Median.hpp"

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

// Every iteration copies the file with cp and with a synced copy, then sets one key in it;
// the time reported is the set's.
void againstCopy(benchmark::State& state, const std::string& program, const std::string& kind, const fs::path& file,
                 const std::string& key) {
    using Clock = std::chrono::steady_clock;
    fs::path copy = file;
    copy += ".copy";
    const std::string synced = "of=" + file.string() + ".synced";
    int n = 0;
    std::vector<double> setTimes, cpTimes, syncedTimes, vsCp, vsSynced, faults, cpuVsCp, cpuVsSynced;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const Usage cp = runOnce(state, {"/bin/cp", file.string(), copy.string()});
        auto t1 = Clock::now();
        const Usage sync =
            runOnce(state, {"/bin/dd", "if=" + file.string(), synced, "bs=4M", "conv=fsync", "status=none"});
        auto t2 = Clock::now();
        const Usage set = runOnce(state, {program, kind, "set", file.string(), key, std::to_string(++n)});
        auto t3 = Clock::now();
        const double c = std::chrono::duration<double>(t1 - t0).count();
        const double y = std::chrono::duration<double>(t2 - t1).count();
        const double e = std::chrono::duration<double>(t3 - t2).count();
        cpTimes.push_back(c);
        syncedTimes.push_back(y);
        setTimes.push_back(e);
        vsCp.push_back(e / c);
        vsSynced.push_back(e / y);
        faults.push_back(static_cast<double>(set.faults));
        cpuVsCp.push_back(cp.cpuSeconds > 0 ? set.cpuSeconds / cp.cpuSeconds : 0);
        cpuVsSynced.push_back(sync.cpuSeconds > 0 ? set.cpuSeconds / sync.cpuSeconds : 0);
        state.SetIterationTime(e);
    }
    using quillfen::bench::median;
    state.counters["set_ms"] = median(setTimes) * 1e3;
    state.counters["synced_copy_ms"] = median(syncedTimes) * 1e3;
    state.counters["cp_ms"] = median(cpTimes) * 1e3;
    state.counters["vs_synced_copy"] = median(vsSynced);
    state.counters["vs_cp"] = median(vsCp);
    state.counters["faults"] = median(faults);
    state.counters["cpu_vs_synced_copy"] = median(cpuVsSynced);
    state.counters["cpu_vs_cp"] = median(cpuVsCp);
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
            againstCopy(state, p.path, "toml", files().toml, "table500.name");
        })->Unit(benchmark::kMillisecond)->UseManualTime();
        benchmark::RegisterBenchmark(("JsoncSet1MiB/" + p.label).c_str(), [p](benchmark::State& state) {
            againstCopy(state, p.path, "jsonc", files().json, "key500");
        })->Unit(benchmark::kMillisecond)->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Per-keystroke costs of the completion engine: completing a line on a large spec,
// a folder of 5,000 entries, a held folder of 50,000, and command names over 5,000
// names. Each is set beside a plain scan of the same data as the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fmt/format.h>

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
using namespace quillfen::completion;

namespace {

struct Fixture {
    quillfen::testing::TempHome home;
    std::shared_ptr<SpecStore> store;
    std::unique_ptr<CompletionEngine> engine;
    std::vector<std::string> names;
    std::vector<std::string> bigNames;
    std::chrono::system_clock::time_point bigChanged;
    std::unique_ptr<CommandNames> table;

    Fixture() {
        // ~150 subcommands and ~500 options: 100 at the root, 400 across the subcommands.
        std::string spec = R"({"name": "big", "options": [)";
        for (int i = 0; i < 100; ++i) {
            spec += fmt::format(R"({}{{"name": ["-{}", "--option{}"], "description": "root option {}"}})", i ? "," : "",
                                static_cast<char>('A' + i % 26), i, i);
        }
        spec += R"(], "subcommands": [)";
        for (int s = 0; s < 150; ++s) {
            spec += fmt::format(R"({}{{"name": "sub{}", "description": "subcommand {}", "options": [)", s ? "," : "", s, s);
            for (int o = 0; o < (s < 100 ? 3 : 2); ++o) {
                spec += fmt::format(R"({}{{"name": "--sub{}-flag{}", "args": {{"name": "v"}}}})", o ? "," : "", s, o);
            }
            spec += "]}";
        }
        spec += R"(], "args": {"name": "file", "template": "filepaths"}})";
        fs::path specs = home.root() / "specs";
        quillfen::testing::writeFile(specs / "index.json", R"({"completions": ["big", "cat"]})");
        quillfen::testing::writeFile(specs / "big.json", spec);
        quillfen::testing::writeFile(specs / "cat.json",
                                     R"({"name": "cat", "args": {"name": "f", "isVariadic": true, "template": "filepaths"}})");
        store = std::make_shared<SpecStore>(specs);
        engine = std::make_unique<CompletionEngine>(store, nullptr, 200, home.paths());

        fs::path dir = home.root() / "work/dir";
        fs::create_directories(dir);
        for (int i = 0; i < 5000; ++i) {
            std::ofstream(dir / fmt::format("{}file{}.txt", i % 3 == 0 ? "x" : "y", i));
        }

        // Half f…, half g…; the engine holds its listing once its last change has settled.
        fs::path big = home.root() / "work/big";
        fs::create_directories(big);
        for (int i = 0; i < 50000; ++i) {
            std::string name = fmt::format("{}{:05}.txt", i % 2 ? "g" : "f", i / 2);
            std::ofstream(big / name);
            bigNames.push_back(name);
        }
        bigChanged = std::chrono::system_clock::now();

        std::vector<std::string> paths;
        for (int i = 0; i < 5000; ++i) {
            std::string name = fmt::format("{}{}tool{}", static_cast<char>('a' + i % 26), static_cast<char>('a' + (i / 26) % 26), i);
            names.push_back(name);
            paths.push_back("/usr/bin/" + name);
        }
        table = std::make_unique<CommandNames>(quillfen::protocol::ShellCommands{paths, {}}, std::nullopt, "");
    }
    std::string work() const { return (home.root() / "work").string(); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs `call` per iteration and reports p50 and p99 of the single calls.
template <class F>
void timed(benchmark::State& state, F call) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        call();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

// The names that start with the query, found one by one: what any completion does at least.
void prefixScan(benchmark::State& state, const std::vector<std::string>& names, std::string_view query) {
    timed(state, [&] {
        std::vector<const std::string*> hits;
        for (const auto& name : names) {
            if (name.starts_with(query)) {
                hits.push_back(&name);
            }
        }
        benchmark::DoNotOptimize(hits);
    });
}

const char* queries[] = {"", "s", "su", "sub", "sub1", "sub12"};
const char* optionQueries[] = {"-", "--", "--o", "--op", "--opt", "--opti"};

// Completes one line on the large spec, timing each call.
void completeLine(benchmark::State& state, const std::string& line) {
    auto& f = fixture();
    std::string folder = f.work();
    timed(state, [&] {
        auto c = f.engine->complete({.left = line, .workingFolder = [&] { return std::optional<std::string>(folder); }});
        benchmark::DoNotOptimize(c);
    });
    state.SetLabel(line);
}

void BM_CompleteLargeSpec(benchmark::State& state) { completeLine(state, std::string("big ") + queries[state.range(0)]); }
BENCHMARK(BM_CompleteLargeSpec)->DenseRange(0, 5);

void BM_CompleteLargeSpecOptions(benchmark::State& state) {
    completeLine(state, std::string("big sub7 ") + optionQueries[state.range(0)]);
}
BENCHMARK(BM_CompleteLargeSpecOptions)->DenseRange(0, 5);

// Baseline: loading the spec and a plain prefix scan over its names.
void BM_BaselineSpecScan(benchmark::State& state) {
    auto& f = fixture();
    std::string query = queries[state.range(0)];
    timed(state, [&] {
        auto spec = f.store->spec("big");
        int n = 0;
        for (const auto& sub : spec->subcommands) {
            n += sub.info.names.front().starts_with(query);
        }
        for (const auto& option : spec->options) {
            n += option.info.names.back().starts_with(query);
        }
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_BaselineSpecScan)->DenseRange(0, 5);

void BM_CatFolderOf5000(benchmark::State& state) {
    auto& f = fixture();
    std::string folder = f.work();
    timed(state, [&] {
        auto c = f.engine->complete(
            {.left = "cat dir/x", .workingFolder = [&] { return std::optional<std::string>(folder); }});
        benchmark::DoNotOptimize(c);
    });
}
BENCHMARK(BM_CatFolderOf5000);

// Baseline: reading the same folder's names with readdir.
void BM_BaselineReaddir5000(benchmark::State& state) {
    auto& f = fixture();
    std::string dir = f.work() + "/dir";
    timed(state, [&] {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) {
            out.emplace_back(e->d_name);
        }
        ::closedir(d);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_BaselineReaddir5000);

const char* bigQueries[] = {"", "f", "f1"};

// A keystroke in a held folder of 50,000 files: every entry is a candidate.
void BM_CatHeldFolderOf50000(benchmark::State& state) {
    auto& f = fixture();
    std::string folder = f.work() + "/big";
    std::string line = std::string("cat ") + bigQueries[state.range(0)];
    // The engine holds a listing only once the folder's last change is 2 s old.
    std::this_thread::sleep_until(f.bigChanged + std::chrono::milliseconds(2100));
    f.engine->complete({.left = line, .workingFolder = [&] { return std::optional<std::string>(folder); }});
    timed(state, [&] {
        auto c = f.engine->complete({.left = line, .workingFolder = [&] { return std::optional<std::string>(folder); }});
        benchmark::DoNotOptimize(c);
    });
    state.SetLabel(line);
}
BENCHMARK(BM_CatHeldFolderOf50000)->DenseRange(0, 2);

// Baseline: a plain prefix scan over the same names.
void BM_BaselineHeldNameScan50000(benchmark::State& state) { prefixScan(state, fixture().bigNames, bigQueries[state.range(0)]); }
BENCHMARK(BM_BaselineHeldNameScan50000)->DenseRange(0, 2);

const char* nameQueries[] = {"", "a", "ab", "abt", "abto"};

void BM_CommandNames5000(benchmark::State& state) {
    auto& f = fixture();
    std::string query = nameQueries[state.range(0)];
    FrecencyTable none;
    timed(state, [&] {
        auto s = f.table->suggestions(query, 200, none, *f.store);
        benchmark::DoNotOptimize(s);
    });
    state.SetLabel("query '" + query + "'");
}
BENCHMARK(BM_CommandNames5000)->DenseRange(0, 4);

// Baseline: a plain prefix scan over the same names.
void BM_BaselineNameScan5000(benchmark::State& state) { prefixScan(state, fixture().names, nameQueries[state.range(0)]); }
BENCHMARK(BM_BaselineNameScan5000)->DenseRange(0, 4);

} // namespace

BENCHMARK_MAIN();

#pragma once
// The apps a benchmark of the app program measures: --app=LABEL:PATH, any number of times,
// to compare builds in one run; the build's own app when none is given.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::bench {

struct App {
    std::string label;
    std::string path;
};

// The apps named by the arguments left after benchmark::Initialize; none when an argument
// is not an --app= one.
inline std::optional<std::vector<App>> appArguments(int argc, char** argv, const std::string& buildApp) {
    std::vector<App> apps;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto colon = argument.find(':');
        if (!argument.starts_with("--app=") || colon == std::string_view::npos) {
            return std::nullopt;
        }
        apps.push_back({std::string(argument.substr(6, colon - 6)), std::string(argument.substr(colon + 1))});
    }
    if (apps.empty()) {
        apps.push_back({"build", buildApp});
    }
    return apps;
}

using AppMeasure = void (*)(benchmark::State&, const std::string& app);

// The main of a benchmark of the app program: one run of each measure per app named,
// registered as PREFIX/LABEL/SUFFIX, once, in milliseconds of manual time.
inline int runForApps(int argc, char** argv, const std::string& buildApp, const std::string& prefix,
                      const std::vector<std::pair<std::string, AppMeasure>>& measures) {
    benchmark::Initialize(&argc, argv);
    const auto apps = appArguments(argc, argv, buildApp);
    if (!apps) {
        std::fprintf(stderr, "usage: %s [--app=LABEL:PATH ...] [benchmark flags]\n", argv[0]);
        return 2;
    }
    for (const auto& [suffix, measure] : measures) {
        for (const auto& app : *apps) {
            benchmark::RegisterBenchmark((prefix + "/" + app.label + "/" + suffix).c_str(),
                                         [measure, path = app.path](benchmark::State& s) { measure(s, path); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillfen::bench

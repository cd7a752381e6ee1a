#pragma once
// The apps a benchmark of the app program measures: --app=LABEL:PATH, any number of times,
// to compare builds in one run; the build's own app when none is given.
#include <optional>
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

} // namespace quillfen::bench

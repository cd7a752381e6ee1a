// The commands a shell runs at every prompt. They read the catalogue records, never the
// providers, so a program made of these alone links none of the download and
// verification code.
#include "runtimes/src/StoreCommands.hpp"

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/Utf8.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Launch.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/toml/ShownText.hpp"

namespace quillfen::runtimes::commands {

fs::path currentFolder() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        throw Error::io(errno);
    }
    fs::path path(cwd);
    ::free(cwd);
    return path;
}

void current(const command::Current& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter) {
    fs::path folder = c.dir ? fs::path(*c.dir) : currentFolder();
    nlohmann::json list = nlohmann::json::array();
    std::string text;
    pins::PinFiles files(paths);
    for (const auto& info : catalogue::toolTable()) {
        std::string tool(info.name);
        auto pin = pins::resolvePin(tool, folder, files);
        if (!pin) {
            continue;
        }
        std::optional<fs::path> path;
        if (pin->request != "system") {
            path = store::resolveInstalled(root, tool, pin->request);
        }
        if (reporter.json) {
            list.push_back({{"path", path ? nlohmann::json(path->native()) : nlohmann::json(nullptr)},
                            {"request", pin->request},
                            {"source", pin->source},
                            {"tool", tool}});
        } else {
            std::string status = pin->request == "system" ? "system" : path ? store::display(*path) : "not installed";
            text += out::escapeControlChars(
                        fmt::format("{} {}  {}  ({})", tool, pin->request, status, pin->source)) +
                    "\n";
        }
    }
    if (reporter.json) {
        out::printJsonLine(list);
    } else if (text.empty()) {
        out::info(false, "no version is pinned here, above or globally (.tool-versions and the tools' own pin files)");
    } else {
        out::writeStdout(text);
    }
}

std::string execPath(const std::vector<std::string>& newFolders, const std::string& currentPath, const fs::path& root) {
    std::string rootText = root.native();
    while (rootText.size() > 1 && rootText.ends_with('/')) {
        rootText.pop_back();
    }
    std::vector<std::string> kept;
    size_t start = 0;
    while (start <= currentPath.size()) {
        size_t colon = currentPath.find(':', start);
        std::string entry = currentPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Only the store itself and folders inside it go; a sibling that merely shares the prefix stays.
        bool inStore = entry == rootText || entry.starts_with(rootText == "/" ? rootText : rootText + "/");
        // An entry that is not UTF-8 goes alone; the others still count.
        if (!entry.empty() && !inStore && platform::isValidUtf8(entry)) {
            kept.push_back(entry);
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    // An empty PATH would leave the command looked up nowhere (or, for execvp, in the current folder).
    if (kept.empty()) {
        kept.push_back(launch::defaultPath());
    }
    std::vector<std::string> entries = newFolders;
    entries.insert(entries.end(), kept.begin(), kept.end());
    return fmt::format("{}", fmt::join(entries, ":"));
}

namespace {

// The version the first override word naming the tool asks for; none without one.
std::optional<std::string> overrideFor(const std::string& tool, const std::vector<std::string>& overrides) {
    for (const auto& word : overrides) {
        size_t at = word.find('@');
        if (at == std::string::npos || catalogue::canonical_name(word.substr(0, at)) != tool) {
            continue;
        }
        std::string text = word.substr(at + 1);
        auto v = pins::normalizeRequest(tool, text);
        if (!v) {
            throw Error::message(fmt::format("{} is not a version", utf8::clip(text)));
        }
        return v;
    }
    return std::nullopt;
}

// What exec adds for the wanted versions: PATH folders in tool order and variables.
struct RuntimeSetting {
    std::vector<std::string> folders;
    std::map<std::string, std::string> variables;
};

// From the catalogue record, not the provider: exec then links none of the providers'
// download and verification code.
void addRuntime(RuntimeSetting& setting, const std::string& tool, const fs::path& folder) {
    const ToolInfo& info = *catalogue::toolInfo(tool);
    for (auto dir : info.binDirs) {
        setting.folders.push_back((folder / dir).native());
    }
    for (auto [name, relative] : info.envVars) {
        setting.variables[std::string(name)] = relative.empty() ? folder.native() : (folder / relative).native();
    }
}

RuntimeSetting wantedRuntimes(const command::Exec& c, const platform::UserPaths& paths, const fs::path& root) {
    fs::path cwd = currentFolder();
    RuntimeSetting setting;
    pins::PinFiles files(paths);
    for (const auto& info : catalogue::toolTable()) {
        std::string tool(info.name);
        std::optional<std::string> wanted = overrideFor(tool, c.overrides);
        if (!wanted) {
            if (auto pin = pins::resolvePin(tool, cwd, files)) {
                wanted = pin->request;
            }
        }
        if (!wanted || *wanted == "system") {
            continue;
        }
        auto folder = store::resolveInstalled(root, tool, *wanted);
        if (!folder) {
            throw Error::message(fmt::format("{} {} is not installed: quillfen runtime install {} {}", tool, *wanted,
                                             tool, *wanted));
        }
        addRuntime(setting, tool, *folder);
    }
    return setting;
}

} // namespace

void exec(const command::Exec& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter&) {
    RuntimeSetting setting = wantedRuntimes(c, paths, root);
    std::string newPath = execPath(setting.folders, paths.variable("PATH").value_or(""), root);
    platform::Environment environment = paths.environment();
    for (auto& [name, value] : setting.variables) {
        environment[name] = std::move(value);
    }
    environment["PATH"] = newPath;
    launch::replaceProcess(c.command, newPath, platform::environmentEntries(environment));
}

} // namespace quillfen::runtimes::commands

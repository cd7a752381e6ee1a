#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

namespace quillfen::runtimespane {

// The versions of one tool within a found install, in the install's order.
struct ToolGroup {
    std::string tool;
    std::vector<migration::LegacyVersion> versions;
    bool operator==(const ToolGroup&) const = default;
};
std::vector<ToolGroup> groups(const migration::LegacyInstall& install);

// "Node.js 18.20.4 … 22.11.0 · default 22.11.0", "Ruby (version unknown)".
std::string groupSummary(const ToolGroup& group);
// A manager row's subtitle: its groups, foreign tools and whether Homebrew installed it.
std::string versionsSummary(const migration::LegacyInstall& install);

// "2 formulae: node and openjdk · 1 can be removed"
std::string brewSummary(const std::vector<runtimesclient::BrewRuntime>& runtimes);
// The Homebrew list is open unless every runtime is needed by other packages.
bool brewFoldOpenByDefault(const std::vector<runtimesclient::BrewRuntime>& runtimes);
// A Homebrew row's subtitle.
std::string brewNeedText(const runtimesclient::BrewRuntime& runtime);

// The installed version a request resolves to: the default among the matches, else the
// first match.
std::optional<std::string> installedVersion(runtimesclient::RuntimeTool tool, const std::string& request,
                                            const runtimesclient::RuntimesModel& model);

// Whether a version another manager holds can be installed.
struct Availability {
    struct Installed {
        std::string version;
        bool operator==(const Installed&) const = default;
    };
    struct Unknown {
        std::string description;
        bool operator==(const Unknown&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    std::variant<Installed, Unknown, Available, Unavailable, Checking> value;
    bool operator==(const Availability&) const = default;
};
Availability availability(const migration::LegacyVersion& version, const runtimesclient::RuntimesModel& model);

} // namespace quillfen::runtimespane

/*
 * Turns what other version managers and Homebrew hold into row subtitles, and works out whether a
 * held version can be had here. Versions are grouped by tool, each group shrinks to a short range,
 * and the ranges, foreign tools and a Homebrew mark join into one line. The availability check
 * asks the installed runtimes before the remote release lists, so a version already present needs
 * no list. Nothing is cached between calls, so an answer holds only until the model changes.
 */
#include "QuillfenApp/RuntimesPaneModel/Managers.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenMigration/VersionRules.hpp"

namespace quillfen::runtimespane {

namespace {

std::string toolName(const std::string& id) {
    // An id that maps to no known tool is shown as it stands, so its group still has a name.
    auto tool = runtimesclient::runtimeToolFromRaw(id);
    return tool ? std::string(runtimesclient::displayName(*tool)) : id;
}

template <class Need>
bool is(const runtimesclient::BrewRuntime& runtime) {
    return std::holds_alternative<Need>(runtime.need);
}

} // namespace

std::vector<ToolGroup> groups(const migration::LegacyInstall& install) {
    std::vector<ToolGroup> out;
    for (const auto& version : install.versions) {
        // A tool's versions need not be adjacent: node, ruby, node gives a node group with two
        // versions, then a ruby group. The search from the front keeps groups in order of first
        // appearance.
        auto group = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.tool == version.tool; });
        if (group == out.end()) {
            out.push_back({.tool = version.tool, .versions = {}});
            // push_back may move the vector's storage, so the iterator is taken afresh rather than
            // reused.
            group = std::prev(out.end());
        }
        group->versions.push_back(version);
    }
    return out;
}

std::string groupSummary(const ToolGroup& group) {
    const std::string name = toolName(group.tool);
    std::vector<const migration::LegacyVersion*> pinned;
    for (const auto& version : group.versions) {
        // A "latest" request gives no number to show, so it stays out of both the range and the
        // default mark. A group with nothing else reads "version unknown".
        if (version.request != "latest") {
            pinned.push_back(&version);
        }
    }
    if (pinned.empty()) {
        return name + " (version unknown)";
    }
    std::string line = name + " " + pinned.front()->request;
    // With a single pinned version front and back are the same element, so no range is written.
    // The ends follow the install's order; nothing is sorted here.
    if (!(*pinned.front() == *pinned.back())) {
        line += " … " + pinned.back()->request;
    }
    // The default is named only when there is a choice to tell apart. If the default is a "latest"
    // entry it is not among the pinned ones, and the suffix is left out.
    if (pinned.size() >= 2) {
        auto current = std::find_if(pinned.begin(), pinned.end(), [](const auto* v) { return v->isDefault; });
        if (current != pinned.end()) {
            line += " · default " + (*current)->request;
        }
    }
    return line;
}

std::string versionsSummary(const migration::LegacyInstall& install) {
    std::vector<std::string> lines;
    for (const auto& group : groups(install)) {
        lines.push_back(groupSummary(group));
    }
    if (!install.foreign.empty()) {
        std::vector<std::string> names;
        for (const auto& tool : install.foreign) {
            names.push_back(tool.name);
        }
        // Foreign tools alone are enough to fill the line, so "No versions installed" appears only
        // when there are neither groups nor foreign tools.
        lines.push_back("also " + joinedList(names));
    } else if (lines.empty()) {
        lines.emplace_back("No versions installed");
    }
    std::string summary = fmt::format("{}", fmt::join(lines, "; "));
    if (!install.homebrewFormulae.empty() || !install.homebrewCasks.empty()) {
        summary += " · installed with Homebrew";
    }
    return summary;
}

std::string brewSummary(const std::vector<runtimesclient::BrewRuntime>& runtimes) {
    const auto n = runtimes.size();
    std::vector<std::string> names;
    for (const auto& runtime : runtimes) {
        names.push_back(runtime.formula);
    }
    std::string status;
    if (std::all_of(runtimes.begin(), runtimes.end(), is<runtimesclient::BrewRuntime::Needed>)) {
        status = n == 1 ? "kept: other Homebrew packages need it" : "all kept: other Homebrew packages need them";
    } else {
        // One Removable runtime is enough to switch to the count, even while others are still
        // Checking: Removable, Checking and Needed together give "1 can be removed".
        const auto removable = std::count_if(runtimes.begin(), runtimes.end(), is<runtimesclient::BrewRuntime::Removable>);
        status = removable > 0 ? fmt::format("{} can be removed", removable) : "checking which can be removed…";
    }
    return fmt::format("{}: {} · {}", n == 1 ? std::string("1 formula") : fmt::format("{} formulae", n),
                       joinedList(names), status);
}

// all_of holds for an empty list, so with no runtimes the fold starts closed. A single runtime
// still being checked opens it.
bool brewFoldOpenByDefault(const std::vector<runtimesclient::BrewRuntime>& runtimes) {
    return !std::all_of(runtimes.begin(), runtimes.end(), is<runtimesclient::BrewRuntime::Needed>);
}

std::string brewNeedText(const runtimesclient::BrewRuntime& runtime) {
    auto tool = runtimesclient::runtimeToolFromFormula(runtime.formula);
    std::string text =
        "Homebrew's " + (tool ? std::string(runtimesclient::displayName(*tool)) : runtime.formula);
    if (is<runtimesclient::BrewRuntime::Checking>(runtime)) {
        text += " · checking whether other Homebrew packages need it…";
    } else if (is<runtimesclient::BrewRuntime::Removable>(runtime)) {
        text += " · no other Homebrew package needs it";
    } else if (is<runtimesclient::BrewRuntime::Needed>(runtime)) {
        text += " · kept: other Homebrew packages need it";
    }
    return text;
}

std::optional<std::string> installedVersion(runtimesclient::RuntimeTool tool, const std::string& request,
                                            const runtimesclient::RuntimesModel& model) {
    auto found = model.installed->find(tool);
    if (found == model.installed->end()) {
        return std::nullopt;
    }
    const runtimesclient::InstalledRuntime* first = nullptr;
    for (const auto& runtime : found->second) {
        if (!migration::VersionRules::matches(request, runtime.version)) {
            continue;
        }
        // A matching default wins wherever it stands in the list, so the loop can't stop at the
        // first match; that one is only remembered as the fallback.
        if (runtime.isDefault) {
            return runtime.version;
        }
        first = first ? first : &runtime;
    }
    return first ? std::optional(first->version) : std::nullopt;
}

Availability availability(const migration::LegacyVersion& version, const runtimesclient::RuntimesModel& model) {
    auto tool = runtimesclient::runtimeToolFromRaw(version.tool);
    if (!tool) {
        return {Availability::Unavailable{}};
    }
    if (auto installed = installedVersion(*tool, version.request, model)) {
        return {Availability::Installed{*installed}};
    }
    // These two need no look at the release list: "latest" names no particular release to search
    // for, and a version with an app is offered as it is.
    if (version.request == "latest" || version.app) {
        return {Availability::Available{}};
    }
    auto remote = model.remote->find(*tool);
    // A list not yet asked for and one still loading look the same to the user: the answer is
    // pending.
    if (remote == model.remote->end() || remote->second.isLoading()) {
        return {Availability::Checking{}};
    }
    if (const auto* failed = remote->second.failed()) {
        return {Availability::Unknown{failed->description}};
    }
    // Dereferenced without a test because the loading and failed states have returned above; keep
    // those exits first.
    const auto& releases = *remote->second.loaded();
    const bool any = std::any_of(releases.begin(), releases.end(), [&](const auto& release) {
        return migration::VersionRules::matches(version.request, release.version);
    });
    return any ? Availability{Availability::Available{}} : Availability{Availability::Unavailable{}};
}

} // namespace quillfen::runtimespane

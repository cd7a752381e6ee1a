// The Java managers' folders: jEnv and SDKMAN!.
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>

namespace fs = std::filesystem;

namespace quillfen::migration::Finders {

using namespace MigrationNames;

ManagerFindings jenv(const RuntimeMigration& run) {
    fs::path r = run.paths.home() / ".jenv";
    if (!isDirectory(r)) {
        return {};
    }
    const fs::path versions = r / "versions";
    // jEnv can list one JDK under several names, such as 17, 17.0 and 17.0.9. Entries are grouped
    // by the path they lead to, so that a JDK is reported once.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& e : entries(versions)) {
        fs::path key = versions / e.name;
        if (e.isLink) {
            if (auto target = linkTarget(key)) {
                // A relative target counts from the folder that holds the link. Normalizing below
                // makes two spellings of one path the same key.
                key = target->is_absolute() ? *target : versions / *target;
            }
        }
        std::string k = key.lexically_normal().string();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == k; });
        if (it == groups.end()) {
            groups.push_back({k, {e.name}});
        } else {
            it->second.push_back(e.name);
        }
    }
    auto word = firstWord(r / "version");
    std::vector<std::string> representatives;
    std::optional<std::string> def;
    for (auto& [key, names] : groups) {
        std::optional<std::string> best;
        size_t bestParts = 0;
        for (const auto& name : names) {
            auto v = versionOfFolder(name, "java");
            if (!v) {
                continue;
            }
            // The build number behind + is left out, so that it does not add to the count of
            // dotted parts.
            std::string_view req = std::string_view(v->request).substr(0, v->request.find('+'));
            size_t count = 0;
            size_t start = 0;
            while (start <= req.size()) {
                size_t dot = req.find('.', start);
                if (req.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start).size() > 0) {
                    ++count;
                }
                if (dot == std::string_view::npos) {
                    break;
                }
                start = dot + 1;
            }
            // The name with the most parts wins, and the shorter one on a tie: of 17, 17.0.9 and
            // temurin64-17.0.9 this picks 17.0.9.
            if (!best || count > bestParts || (count == bestParts && name.size() < best->size())) {
                best = name;
                bestParts = count;
            }
        }
        // No name in the group reads as a version. The alphabetically first one stands for it, and
        // collect files it under the other builds.
        if (!best) {
            best = *std::min_element(names.begin(), names.end());
        }
        representatives.push_back(*best);
        // The version file may hold one of the names that were not chosen, so the default is moved
        // to the group's representative.
        if (word && std::find(names.begin(), names.end(), *word) != names.end()) {
            def = *best;
        }
    }
    return collect({r}, "java", representatives, def);
}

ManagerFindings sdkman(const RuntimeMigration& run) {
    fs::path r = run.root("SDKMAN_DIR", ".sdkman");
    if (!isDirectory(r)) {
        return {};
    }
    const fs::path candidates = r / "candidates";
    std::optional<std::string> def;
    // SDKMAN! marks its default with the link java/current, and the last part of the target is the
    // version's folder name.
    if (isLink(candidates / "java/current")) {
        def = lastComponentOfLink(candidates / "java/current");
    }
    std::vector<std::string> names;
    for (const auto& e : entries(candidates / "java")) {
        // current leads to one of the other folders and would show that version twice.
        if (e.name != "current") {
            names.push_back(e.name);
        }
    }
    auto out = collect({r}, "java", names, def);
    std::vector<std::string> others;
    for (const auto& e : entries(candidates)) {
        if (e.isDirectory && e.name != "java") {
            others.push_back(e.name);
        }
    }
    // Directory order is not fixed, so sorting gives the same report from run to run.
    std::sort(others.begin(), others.end());
    for (const auto& candidate : others) {
        std::vector<std::string> items;
        for (const auto& e : entries(candidates / candidate)) {
            if (e.name != "current") {
                items.push_back(e.name);
            }
        }
        // Other candidates, such as gradle, are listed as foreign with their versions. One that
        // has no versions is left out.
        if (!items.empty()) {
            out.foreign.push_back({candidate, sortedByVersion(items)});
        }
    }
    return out;
}

} // namespace quillfen::migration::Finders

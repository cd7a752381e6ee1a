/*
 * Lists, copies and indexes the completion specs below a folder. Both add and index take their
 * names from specNames and read each file through load, so a file that is too big or does not
 * parse ends up in a skipped list with its reason and does not stop the run. The index is built in
 * a separate pass over the folder, so writeIndex has to run after add for new specs to be listed.
 */
#include "QuillfenCompletion/SpecCorpus.hpp"

#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Json.hpp"
#include "platform/RegularFile.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

namespace quillfen::completion::SpecCorpus {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view indexFile = "index.json";

// The spec of a file, or why there is none.
struct Loaded {
    std::string text{};
    std::optional<Subcommand> spec{};
    std::string reason{};
};

// Keeps the raw text beside the parsed spec, because add writes that text on while index needs
// only the parsed description.
Loaded load(const fs::path& file) {
    auto result = platform::RegularFile::load(file, static_cast<std::int64_t>(SpecStore::maxFileBytes));
    if (!result) {
        return {.reason = result.reason(static_cast<std::int64_t>(SpecStore::maxFileBytes))};
    }
    Loaded loaded{.text = std::move(result.contents->data)};
    loaded.spec = parseSpec(loaded.text);
    if (!loaded.spec) {
        loaded.reason = "not a completion spec";
    }
    return loaded;
}

// Without a line feed, find gives npos and substr returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

std::vector<std::string> specNames(const fs::path& folder) {
    std::vector<std::string> names;
    // A subfolder that cannot be read is passed over, never the end of the whole walk.
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        const fs::path relative = entry.path().lexically_relative(folder);
        // The index is compared by its path relative to the folder, so "aws/index.json" still
        // counts as a spec.
        if (entry.is_directory() || entry.path().extension() != ".json" || relative == indexFile) {
            continue;
        }
        std::string name = relative.string();
        // Takes off the five characters of ".json": "aws/s3.json" becomes "aws/s3".
        name.resize(name.size() - 5);
        if (isSafeSpecName(name)) {
            names.push_back(std::move(name));
        }
    }
    // Directory iteration has no fixed order, so without the sort the reports and the index could
    // differ between runs.
    std::sort(names.begin(), names.end());
    return names;
}

AddReport add(const fs::path& from, const fs::path& to) {
    AddReport report;
    // The list of names is complete before the first copy, so writing cannot disturb the walk even
    // when `to` lies below `from`.
    for (const auto& name : specNames(from)) {
        const fs::path file = from / (name + ".json");
        Loaded loaded = load(file);
        if (!loaded.spec) {
            report.skipped.push_back({file, loaded.reason});
            continue;
        }
        const fs::path target = to / (name + ".json");
        platform::createDirectories(target.parent_path(), 0755);
        platform::writeFileAtomically(target, loaded.text, 0644);
        report.added.push_back(name);
    }
    return report;
}

nlohmann::json index(const fs::path& folder, std::vector<Skipped>& skipped) {
    nlohmann::json completions = nlohmann::json::array();
    nlohmann::json descriptions = nlohmann::json::object();
    for (const auto& name : specNames(folder)) {
        const fs::path file = folder / (name + ".json");
        Loaded loaded = load(file);
        if (!loaded.spec) {
            skipped.push_back({file, loaded.reason});
            continue;
        }
        completions.push_back(name);
        if (loaded.spec->info.description) {
            descriptions[name] = firstLine(*loaded.spec->info.description);
        }
    }
    return {{"completions", completions}, {"descriptions", descriptions}};
}

size_t writeIndex(const fs::path& folder, std::vector<Skipped>& skipped) {
    const nlohmann::json value = index(folder, skipped);
    platform::writeFileAtomically(folder / indexFile, platform::prettyJson(value) + "\n", 0644);
    return value["completions"].size();
}

} // namespace quillfen::completion::SpecCorpus

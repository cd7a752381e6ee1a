/*
 * Turns the state of a RuntimesModel into the texts, marks and row order of a list of language
 * runtimes. The functions read the model's maps of installed versions, running installs, errors
 * and home pins afresh on each call, so call them again after the model changes. versionsOf and
 * defaultOf are the lookups the others share, listOrder decides the order that moved steps
 * through, and joinedList builds the lists inside the hint and help texts.
 */
#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"

namespace quillfen::runtimespane {

namespace {

// A tool without an entry yields one static empty vector, so the returned reference stays valid.
// Otherwise it points into the model and lasts no longer than that entry.
const std::vector<runtimesclient::InstalledRuntime>& versionsOf(RuntimeTool tool, const RuntimesModel& model) {
    static const std::vector<runtimesclient::InstalledRuntime> none;
    auto found = model.installed->find(tool);
    return found == model.installed->end() ? none : found->second;
}

// The pointer leads into the model's own vector, so don't keep it across a change of the installed
// versions. Null means that no version is marked.
const runtimesclient::InstalledRuntime* defaultOf(RuntimeTool tool, const RuntimesModel& model) {
    const auto& versions = versionsOf(tool, model);
    auto found = std::find_if(versions.begin(), versions.end(), [](const auto& runtime) { return runtime.isDefault; });
    return found == versions.end() ? nullptr : &*found;
}

std::string countOfVersions(std::size_t count) {
    return count == 1 ? std::string("1 version") : fmt::format("{} versions", count);
}

} // namespace

RuntimeTool selectedTool(std::string_view chosen, const RuntimesModel& model) {
    if (auto tool = runtimesclient::runtimeToolFromRaw(chosen)) {
        return *tool;
    }
    // Unlike isInstalledGroup, this counts finished versions alone, so a tool whose first install
    // is still running is passed over.
    for (auto tool : runtimesclient::allRuntimeTools) {
        if (!versionsOf(tool, model).empty()) {
            return tool;
        }
    }
    return RuntimeTool::node;
}

bool isInstalledGroup(RuntimeTool tool, const RuntimesModel& model) {
    return !versionsOf(tool, model).empty() || model.installs->contains(tool);
}

std::vector<RuntimeTool> listOrder(const RuntimesModel& model) {
    std::vector<RuntimeTool> order;
    // Two passes over one fixed order keep each group sorted: with tools A, B, C and only B
    // installed, the first pass adds B, the second A and C.
    for (bool installed : {true, false}) {
        for (auto tool : runtimesclient::allRuntimeTools) {
            if (isInstalledGroup(tool, model) == installed) {
                order.push_back(tool);
            }
        }
    }
    return order;
}

std::optional<RuntimeTool> moved(RuntimeTool selection, Direction direction, const RuntimesModel& model) {
    const auto order = listOrder(model);
    auto at = std::find(order.begin(), order.end(), selection);
    if (at == order.end()) {
        return std::nullopt;
    }
    // The ends don't wrap around: in the order B, A, C, up from B and down from C give nothing,
    // while down from B gives A.
    if (direction == Direction::up) {
        return at == order.begin() ? std::nullopt : std::optional(*std::prev(at));
    }
    return std::next(at) == order.end() ? std::nullopt : std::optional(*std::next(at));
}

std::string rowSummary(RuntimeTool tool, const RuntimesModel& model) {
    // A running install hides the default and the count, even when older versions are already
    // there.
    if (auto install = model.installs->find(tool); install != model.installs->end()) {
        return "Installing " + install->second.version;
    }
    if (const auto* current = defaultOf(tool, model)) {
        return current->version;
    }
    // Reached when no version is marked as default, so the last case stands for two or more
    // versions.
    switch (versionsOf(tool, model).size()) {
    case 0:
        return std::string(runtimesclient::unavailableReason(tool) ? notAvailableShort : "Not installed");
    case 1:
        return "1 version, no default";
    default:
        return "No default";
    }
}

RowAccessory rowAccessory(RuntimeTool tool, const RuntimesModel& model, const platform::UserPaths& paths) {
    using Kind = RowAccessory::Kind;
    // The order of the checks is the priority: progress, failure, missing home pin, count. A retry
    // after an error therefore shows its progress, even while the error is still recorded.
    if (auto install = model.installs->find(tool); install != model.installs->end()) {
        return {.kind = Kind::progress, .fraction = install->second.fraction()};
    }
    if (model.errors->contains(tool)) {
        return {.kind = Kind::failed};
    }
    if (homePinWarning(tool, model, paths)) {
        return {.kind = Kind::pinMissing};
    }
    const auto count = versionsOf(tool, model).size();
    if (count < 2) {
        return {};
    }
    return {.kind = Kind::count, .count = static_cast<int>(count)};
}

std::optional<std::string> homePinWarning(RuntimeTool tool, const RuntimesModel& model,
                                          const platform::UserPaths& paths) {
    auto found = model.homePins->find(tool);
    if (found == model.homePins->end()) {
        return std::nullopt;
    }
    const auto& pin = found->second;
    // A non-empty path means the pin is met, and a request for "system" never warns. An empty path
    // counts the same as none.
    if ((pin.path && !pin.path->empty()) || pin.request == "system") {
        return std::nullopt;
    }
    return fmt::format("{} asks for {} {}, which is not installed.", paths.abbreviated(pin.source),
                       runtimesclient::displayName(tool), pin.request);
}

std::string defaultLine(RuntimeTool tool, const RuntimesModel& model) {
    const auto& versions = versionsOf(tool, model);
    if (versions.empty()) {
        return std::string(runtimesclient::unavailableReason(tool) ? notAvailable : "Not installed");
    }
    std::string line = countOfVersions(versions.size());
    if (const auto* current = defaultOf(tool, model)) {
        return line + " · default " + current->version;
    }
    return fmt::format("{} · no default: outside projects that ask for a version, your own {}, if any, is used", line,
                       runtimesclient::displayName(tool));
}

std::optional<std::string> managersHint(RuntimeTool tool, const RuntimesModel& model) {
    std::vector<std::string> names;
    for (const auto& install : *model.managers) {
        // One matching version is enough, so a manager entry adds its name once however many
        // versions of the tool it holds.
        const bool handles = std::any_of(install.versions.begin(), install.versions.end(),
                                         [&](const auto& version) { return version.tool == rawValue(tool); });
        if (handles) {
            names.emplace_back(migration::Legacy::displayName(install.manager));
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return fmt::format("{} also {} {} versions in your shell.", joinedList(names),
                       names.size() == 1 ? "switches" : "switch", runtimesclient::displayName(tool));
}

std::string pinFilesHelp(RuntimeTool tool) {
    std::vector<std::string> files{".tool-versions"};
    for (auto& file : shell::RuntimeTools::pinFiles(rawValue(tool))) {
        files.push_back(std::move(file));
    }
    return "Set in the folder's " + joinedList(files);
}

std::string installedCaption(std::size_t count) {
    return count == 1 ? std::string("Installed") : fmt::format("Installed · {}", count);
}

std::string joinedList(const std::vector<std::string>& items, const std::string& locale) {
    icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // The C locale has no list words of its own; its texts are English.
    if (where.getLanguage()[0] == '\0' || std::string_view(where.getName()) == "en_US_POSIX") {
        where = icu::Locale::getEnglish();
    }
    // Both ICU calls share this status: when creating the formatter fails, formatting is skipped
    // and the plain list below is used.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(where, status));
    std::vector<icu::UnicodeString> texts;
    texts.reserve(items.size());
    for (const auto& item : items) {
        texts.push_back(icu::UnicodeString::fromUTF8(item));
    }
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && formatter) {
        formatter->format(texts.data(), static_cast<int32_t>(texts.size()), joined, status);
    }
    std::string out;
    // Without ICU's list words, a, b and c become "a, b, c", and no items give an empty string.
    if (U_FAILURE(status)) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += (i == 0 ? "" : ", ") + items[i];
        }
        return out;
    }
    return joined.toUTF8String(out);
}

} // namespace quillfen::runtimespane

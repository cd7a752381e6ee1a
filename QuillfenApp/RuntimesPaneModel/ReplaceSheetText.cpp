#include "QuillfenApp/RuntimesPaneModel/ReplaceSheetText.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"

namespace quillfen::runtimespane {

namespace {

std::string nameOf(const ManagerReplacement& flow) {
    return std::string(shell::Legacy::displayName(flow.install().manager));
}

bool showsRequest(const shell::LegacyVersion& version) {
    return version.request != version.name && version.request != "latest";
}

} // namespace

std::string sheetTitle(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    const auto& phase = *flow.phase;
    if (std::holds_alternative<ManagerReplacement::Reviewing>(phase)) {
        return "Replace " + name;
    }
    if (std::holds_alternative<ManagerReplacement::Running>(phase)) {
        return "Replacing " + name + "…";
    }
    if (std::holds_alternative<ManagerReplacement::Stopped>(phase)) {
        return name + " was not replaced";
    }
    const auto& summary = std::get<ManagerReplacement::Done>(phase).summary;
    if (!summary.removal) {
        return name + " is replaced";
    }
    return summary.removal->failures.empty() ? name + " is replaced and removed" : name + " is partly removed";
}

std::string sheetNote(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    const auto manager = flow.install().manager;
    const auto& phase = *flow.phase;
    if (std::holds_alternative<ManagerReplacement::Reviewing>(phase)) {
        if (manager == shell::LegacyManager::xcodes) {
            return "Quillfen keeps each checked Xcode where it is in /Applications and makes the selected one its "
                   "default. Xcodes itself stays unless you also remove it.";
        }
        if (shell::Legacy::isInstaller(manager)) {
            const auto tools = shell::Legacy::tools(manager);
            return "Quillfen installs the latest " + (tools.empty() ? std::string() : tools.front()) +
                   " and makes it the default in new terminal tabs. " + name +
                   "'s shell lines stay on, so the commands you installed with it keep working.";
        }
        return "Quillfen installs the checked versions, makes " + name +
               "'s defaults its own, reinstalls their global packages into them and turns " + name +
               "'s shell lines off (they can come back). Its folders stay unless you also remove it.";
    }
    if (std::holds_alternative<ManagerReplacement::Running>(phase)) {
        return *flow.alsoRemove ? "Nothing is removed until every checked version is installed and every global "
                                  "package reinstalled."
                                : name + "'s folders stay where they are.";
    }
    if (std::holds_alternative<ManagerReplacement::Stopped>(phase)) {
        return name + " works as before.";
    }
    return "Terminal tabs open now still have " + name +
           " loaded: open a new terminal tab to use Quillfen's versions.";
}

std::string primaryLabel(const ManagerReplacement& flow) {
    return (flow.installs().empty() ? "Replace " : "Install and Replace ") + nameOf(flow);
}

std::string primaryHint(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    std::vector<std::string> parts;
    if (const auto n = flow.installs().size(); n >= 1) {
        parts.push_back("installs " + (n == 1 ? std::string("1 version") : fmt::format("{} versions", n)) +
                        " with Quillfen");
    }
    const auto& globals = flow.install().globals;
    if (std::any_of(globals.begin(), globals.end(), [](const auto& entry) { return !entry.packages.empty(); })) {
        parts.emplace_back("reinstalls the global packages");
    }
    if (!shell::Legacy::isInstaller(flow.install().manager)) {
        parts.push_back("turns " + name + "'s shell lines off");
    }
    std::string sentence;
    if (*flow.alsoRemove) {
        parts.push_back("removes " + name);
    }
    sentence = parts.empty() ? std::string("makes Quillfen's version the default") : joinedList(parts);
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    }
    return sentence;
}

std::string availabilityText(const Availability& availability, const shell::LegacyVersion& version) {
    if (const auto* installed = std::get_if<Availability::Installed>(&availability.value)) {
        return installed->version == version.request || version.request == "latest"
                   ? std::string("already installed")
                   : "already installed (" + installed->version + ")";
    }
    if (std::holds_alternative<Availability::Unknown>(availability.value)) {
        return "could not check";
    }
    if (std::holds_alternative<Availability::Unavailable>(availability.value)) {
        return "no precompiled build";
    }
    if (std::holds_alternative<Availability::Checking>(availability.value)) {
        return "checking…";
    }
    return "";
}

std::string checkLabel(const std::string& toolTitle, const shell::LegacyVersion& version) {
    std::string label = toolTitle + " " + version.name;
    if (showsRequest(version)) {
        label += ", as " + version.request;
    }
    if (version.isDefault) {
        label += ", default";
    }
    return label;
}

std::string checkHint(const Availability& availability, const shell::LegacyVersion& version) {
    std::vector<std::string> parts;
    if (auto status = availabilityText(availability, version); !status.empty()) {
        parts.push_back(std::move(status));
    }
    if (version.note && !version.note->empty()) {
        parts.push_back(*version.note);
    }
    return fmt::format("{}", fmt::join(parts, ". "));
}

} // namespace quillfen::runtimespane

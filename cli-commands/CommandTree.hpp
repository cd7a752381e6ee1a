#pragma once
#include "cli-commands/CommandNode.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::cli {

// What the settings branch reads of the settings catalogue.
using settings::SettingInfo;
using settings::SettingValueInfo;

struct SettingsCatalogView {
    std::vector<SettingInfo> infos;
    std::vector<std::pair<std::string, std::string>> groups;
    std::vector<SettingInfo> textPartPatterns;
};

// The catalogue as it is now (built afresh on each call).
SettingsCatalogView currentSettingsCatalog();

CommandNode settingsNode(const SettingsCatalogView& catalog);
CommandNode settingsSetNode(const std::vector<SettingInfo>& settings, const CommandArgument& key,
                            const std::string& sectionTitle, const std::vector<HelpItem>& sectionItems,
                            const std::vector<SettingInfo>& textPartPatterns);
CommandNode settingHelpNode(const SettingInfo& info);

CommandNode themeNode();
CommandNode colorsNode();
CommandNode iconsNode();

// The tool's vocabulary; every call builds a fresh tree.
namespace CommandTree {
CommandNode root();
// Root built with the given settings catalogue instead of the live one.
CommandNode root(const SettingsCatalogView& catalog);
CommandNode runtimesCommands();
} // namespace CommandTree

// Tables the tree reads its suggestions from.
struct LegacyManagerInfo {
    std::string raw;
    std::string displayName;
    std::vector<std::string> tools;
};
const std::vector<LegacyManagerInfo>& legacyManagers();
const std::vector<std::pair<std::string, std::string>>& iconTerminals(); // id, name
const std::vector<std::string>& nativeTerminals();

} // namespace quillfen::cli

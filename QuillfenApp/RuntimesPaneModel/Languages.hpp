#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenRuntimes/RuntimeTool.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::runtimesclient {
class RuntimesModel;
}

namespace quillfen::runtimespane {

using runtimesclient::RuntimesModel;
using runtimesclient::RuntimeTool;

// The tool the Languages tab shows: the stored choice, else the first installed tool,
// else node. The stored text is left as it is.
RuntimeTool selectedTool(std::string_view chosen, const RuntimesModel& model);

// Installed, or its first install is under way.
bool isInstalledGroup(RuntimeTool tool, const RuntimesModel& model);
// The list's order: the installed group, then the others, each in the tools' order.
std::vector<RuntimeTool> listOrder(const RuntimesModel& model);
enum class Direction { up, down };
// The tool an arrow key moves the choice to; none at either end or off the list.
std::optional<RuntimeTool> moved(RuntimeTool selection, Direction direction, const RuntimesModel& model);

// What a tool that cannot be installed here shows in place of "Not installed": in the
// detail, and shorter in its row of the narrow list.
inline constexpr std::string_view notAvailable = "Not available on this computer";
inline constexpr std::string_view notAvailableShort = "Not available";

// A language row's second line.
std::string rowSummary(RuntimeTool tool, const RuntimesModel& model);
// The one trailing mark a row shows.
struct RowAccessory {
    enum class Kind { none, progress, failed, pinMissing, count };
    Kind kind = Kind::none;
    double fraction = 0;
    int count = 0;
    bool operator==(const RowAccessory&) const = default;
};
RowAccessory rowAccessory(RuntimeTool tool, const RuntimesModel& model, const platform::UserPaths& paths);

// "<pin file> asks for <tool> <version>, which is not installed.", when it is so.
std::optional<std::string> homePinWarning(RuntimeTool tool, const RuntimesModel& model,
                                          const platform::UserPaths& paths);

// The detail's line under the runtime's name.
std::string defaultLine(RuntimeTool tool, const RuntimesModel& model);
// The warning about other version managers that switch this runtime too; none when none.
std::optional<std::string> managersHint(RuntimeTool tool, const RuntimesModel& model);
// The project-pin note's help: the pin files a folder can use for the tool.
std::string pinFilesHelp(RuntimeTool tool);
// The installed versions card's caption.
std::string installedCaption(std::size_t count);

// Names joined as a sentence's list in a locale ("a, b, and c" in English); the empty
// locale is the user's own.
std::string joinedList(const std::vector<std::string>& items, const std::string& locale = {});

} // namespace quillfen::runtimespane

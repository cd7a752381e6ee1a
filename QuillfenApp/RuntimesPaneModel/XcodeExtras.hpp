#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

namespace quillfen::runtimespane {

// The Apple Developer account row, by whether a saved session exists (none: not asked yet).
std::string appleRowSubtitle(std::optional<bool> signedIn);

// The administrator helper row; none while the build has no helper.
struct HelperRow {
    enum class Kind { prominent, secondary };
    std::string subtitle;
    std::string button;
    Kind kind = Kind::secondary;
    std::string help;
    bool operator==(const HelperRow&) const = default;
};
std::optional<HelperRow> helperRow(runtimesclient::AdminHelperState state);

// The installed Xcodes whose first-launch setup is still to do, in the installed order.
std::vector<std::string> pendingSetups(const std::vector<runtimesclient::InstalledRuntime>& versions,
                                       const std::set<std::string>& pending);

// One installed simulator runtime of the platforms pop-over.
struct RuntimeLine {
    enum class Status { removing, size, state, none };
    Status status = Status::none;
    // The size or the state as the system reports it.
    std::string statusText;
    bool canRemove = false;
    std::string removalMessage;
    bool operator==(const RuntimeLine&) const = default;
};
// The runtimes installed for this Xcode, in the listing's order.
std::vector<runtimesclient::XcodePlatforms::Runtime> runtimesFor(const runtimesclient::XcodePlatforms& platforms);
RuntimeLine runtimeLine(const runtimesclient::XcodePlatforms::Runtime& runtime, const std::string& xcode,
                        bool removing);

} // namespace quillfen::runtimespane

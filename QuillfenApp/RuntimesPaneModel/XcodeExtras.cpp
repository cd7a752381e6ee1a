/*
 * Prepares what the pane shows around Xcode: the Apple account row, the admin helper row, versions
 * with setup pending and the simulator runtimes with their removal texts. The functions are
 * independent of one another, and each result depends only on its arguments.
 */
#include "QuillfenApp/RuntimesPaneModel/XcodeExtras.hpp"

#include "platform/ByteCount.hpp"

namespace quillfen::runtimespane {

using runtimesclient::AdminHelperState;

// Three cases: none means the keyring has not answered yet, so it must not read as signed out.
std::string appleRowSubtitle(std::optional<bool> signedIn) {
    if (!signedIn) {
        return "Looking in your keyring…";
    }
    return *signedIn ? "Signed in. Xcode downloads use this account."
                     : "Downloading Xcode needs it. Installing Xcode needs a Mac.";
}

// None means no row at all, for a system where the helper is unavailable. The switch has no
// default, so a compiler can warn when a new state is not handled.
std::optional<HelperRow> helperRow(AdminHelperState state) {
    switch (state) {
    case AdminHelperState::unavailable:
        return std::nullopt;
    case AdminHelperState::off:
        return HelperRow{.subtitle = "Make Default and Finish Setup ask for your password each time. Approve "
                                     "Quillfen's helper once and they won't.",
                         .button = "Turn On…",
                         .kind = HelperRow::Kind::secondary,
                         .help = "Registers Quillfen's helper; asks for an administrator's password once"};
    case AdminHelperState::needsApproval:
        return HelperRow{.subtitle = "Waiting for you: allow Quillfen's helper in your desktop's settings.",
                         .button = "Open Settings",
                         .kind = HelperRow::Kind::prominent,
                         .help = ""};
    case AdminHelperState::on:
        return HelperRow{.subtitle = "On: Make Default and Finish Setup run without a password.",
                         .button = "Turn Off",
                         .kind = HelperRow::Kind::secondary,
                         .help = ""};
    }
    return std::nullopt;
}

// The result follows the order of versions, not the set's sorted order. A pending entry with no
// installed version is dropped: installed 16.1 and 15.4 with 15.4 and 14.0 pending gives just
// 15.4.
std::vector<std::string> pendingSetups(const std::vector<runtimesclient::InstalledRuntime>& versions,
                                       const std::set<std::string>& pending) {
    std::vector<std::string> out;
    for (const auto& version : versions) {
        if (pending.contains(version.version)) {
            out.push_back(version.version);
        }
    }
    return out;
}

// Keeps the order of platforms.installed and leaves out runtimes not marked forXcode.
std::vector<runtimesclient::XcodePlatforms::Runtime> runtimesFor(const runtimesclient::XcodePlatforms& platforms) {
    std::vector<runtimesclient::XcodePlatforms::Runtime> out;
    std::copy_if(platforms.installed.begin(), platforms.installed.end(), std::back_inserter(out),
                 [](const auto& runtime) { return runtime.forXcode; });
    return out;
}

RuntimeLine runtimeLine(const runtimesclient::XcodePlatforms::Runtime& runtime, const std::string& xcode,
                        bool removing) {
    // Empty when the size is unknown; both the status and the removal message test for that.
    const std::string size = runtime.sizeBytes ? platform::formatByteCount(*runtime.sizeBytes) : std::string();
    RuntimeLine line;
    // Removal comes first and hides the runtime's own state. A missing state counts as "Ready",
    // and a ready runtime shows its size, or nothing when that is unknown. Any other state is
    // shown word for word in place of the size.
    if (removing) {
        line.status = RuntimeLine::Status::removing;
    } else if (!runtime.state || *runtime.state == "Ready") {
        line.status = size.empty() ? RuntimeLine::Status::none : RuntimeLine::Status::size;
        line.statusText = size;
    } else {
        line.status = RuntimeLine::Status::state;
        line.statusText = *runtime.state;
    }
    // Off during a removal, so the same runtime can't be asked to go twice.
    line.canRemove = runtime.isRemovable() && !removing;
    line.removalMessage = "Xcode " + xcode + " runs its " + runtime.name + " simulators on it. " +
                          (size.empty() ? std::string() : "Frees " + size + ". ") +
                          "Simulators on it shut down; install it again any time.";
    return line;
}

} // namespace quillfen::runtimespane

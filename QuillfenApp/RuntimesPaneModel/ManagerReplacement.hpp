#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "QuillfenApp/RuntimesPaneModel/Managers.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"

namespace quillfen::runtimespane {

using runtimesclient::Loadable;
using runtimesclient::RuntimeTool;
using runtimesclient::Observed;

// The runtimes model's asynchronous operations a replacement awaits, one at a time; each
// completion runs on the main thread.
struct ReplacementActions {
    using Done = std::function<void()>;
    std::function<void(RuntimeTool, const std::string&, const std::optional<std::filesystem::path>&,
                       runtimesclient::RuntimesModel::InstallDone)>
        install;
    std::function<void(RuntimeTool, const std::string&, std::function<void(std::optional<runtimesclient::Failure>)>)>
        makeDefault;
    std::function<void(const migration::VersionGlobals&, const std::string&,
                       std::function<void(std::vector<migration::GlobalMove>)>)>
        reinstallGlobals;
    std::function<void(RuntimeTool, Done)> loadReleases;
    std::function<void(Done)> refresh;
    std::function<void(Done)> detectManagers;

    static ReplacementActions of(runtimesclient::RuntimesModel& model);
};

// The file and Homebrew work of a replacement, off the main thread. Each job hands its
// value, or its error's text, back on the main thread.
struct ReplacementJobs {
    template <class T>
    using Outcome = std::variant<T, std::string>;
    template <class T>
    using Then = std::function<void(Outcome<T>)>;
    // The edits turning the manager's lines off would make; nothing is written.
    std::function<void(migration::LegacyManager, Then<std::vector<migration::RcEdit>>)> preview;
    // Turns them off, with dated backups.
    std::function<void(migration::LegacyManager, Then<std::vector<migration::RcEdit>>)> shellLines;
    // Lines off, Homebrew's uninstall, folders to the Trash.
    std::function<void(const migration::LegacyInstall&, Then<migration::RemovalReport>)> removal;
    // Lines back on for every manager still found.
    std::function<void(Then<std::vector<migration::RcEdit>>)> restore;
};

// Runs the real jobs on threads of its own, each with a migration of the user's folders;
// destroying it waits for a job under way (a file is never left half written).
class MigrationJobs {
public:
    MigrationJobs(platform::Executor& main, platform::UserPaths paths,
                  runtimesclient::RuntimesModel::Detection detection);
    ~MigrationJobs();
    MigrationJobs(const MigrationJobs&) = delete;
    MigrationJobs& operator=(const MigrationJobs&) = delete;
    ReplacementJobs jobs();

private:
    template <class T>
    void start(std::function<T()> work, ReplacementJobs::Then<T> then);
    migration::RuntimeMigration migration() const;

    platform::Executor& main_;
    platform::UserPaths paths_;
    runtimesclient::RuntimesModel::Detection detection_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

struct RunStep {
    std::string title;
    std::optional<std::string> detail;
    std::optional<RuntimeTool> tool;
    bool operator==(const RunStep&) const = default;
};

struct RunStop {
    std::string message;
    std::vector<std::string> installed;
    bool operator==(const RunStop&) const = default;
};

struct ReplacementSummary {
    std::vector<std::string> installed;
    std::vector<std::string> defaults;
    std::vector<migration::GlobalMove> moves;
    std::vector<std::string> skipped;
    std::vector<migration::RcEdit> edits;
    migration::RemovalDecision decision{false, false, true, {}};
    std::optional<migration::RemovalReport> removal;
    std::optional<std::string> removalError;

    std::size_t linesTurnedOff() const;
    std::size_t linesKept() const;
    std::vector<migration::GlobalMove> movedPackages() const;
    std::vector<migration::GlobalMove> failedMoves() const;
    bool operator==(const ReplacementSummary&) const = default;
};

// One other version manager replaced by the installer's runtimes: the reviewer's
// choices, the preview of the shell lines, and a run that installs, makes defaults,
// moves global packages and then removes the manager or turns its lines off. A started
// run, removal or restore always runs to its end. Main thread only.
class ManagerReplacement {
public:
    struct Reviewing {
        bool operator==(const Reviewing&) const = default;
    };
    struct Running {
        RunStep step;
        bool operator==(const Running&) const = default;
    };
    struct Stopped {
        RunStop stop;
        bool operator==(const Stopped&) const = default;
    };
    struct Done {
        ReplacementSummary summary;
        bool operator==(const Done&) const = default;
    };
    using Phase = std::variant<Reviewing, Running, Stopped, Done>;

    struct RestoreIdle {
        bool operator==(const RestoreIdle&) const = default;
    };
    struct RestoreWorking {
        bool operator==(const RestoreWorking&) const = default;
    };
    struct RestoreDone {
        std::size_t count = 0;
        bool operator==(const RestoreDone&) const = default;
    };
    struct RestoreFailed {
        std::string description;
        bool operator==(const RestoreFailed&) const = default;
    };
    using Restore = std::variant<RestoreIdle, RestoreWorking, RestoreDone, RestoreFailed>;

    struct Install {
        RuntimeTool tool = RuntimeTool::node;
        std::string request;
        std::optional<std::filesystem::path> from;
        auto operator<=>(const Install&) const = default;
    };

    ManagerReplacement(migration::LegacyInstall install, const runtimesclient::RuntimesModel& model,
                       ReplacementActions actions, ReplacementJobs jobs);
    ManagerReplacement(const ManagerReplacement&) = delete;
    ManagerReplacement& operator=(const ManagerReplacement&) = delete;

    const migration::LegacyInstall& install() const { return install_; }
    Observed<Phase> phase{Reviewing{}};
    Observed<Loadable<std::vector<migration::RcEdit>>> shellLines{{typename Loadable<std::vector<migration::RcEdit>>::Loading{}}};
    Observed<Restore> restore{RestoreIdle{}};
    Observed<bool> alsoRemove{false};
    Observed<std::set<std::string>> unchecked;

    bool isChecked(const migration::LegacyVersion& version) const;
    void setChecked(const migration::LegacyVersion& version, bool checked);
    bool isChecking() const;
    std::vector<Install> installs() const;
    void loadAvailability(std::function<void()> done = {});
    // Fills shellLines with the preview of turning the manager's lines off.
    void loadShellLines(std::function<void()> done = {});

    void run(std::function<void()> done = {});
    // The sheet's way back from a stop.
    void back();
    void removeAnyway(std::function<void()> done = {});
    void restoreShellLines(std::function<void()> done = {});

    // The step of a removal: "Removing nvm".
    RunStep removalStep() const;

private:
    struct RunState;
    static std::string key(const migration::LegacyVersion& version);
    void show(RunStep step);
    void installNext(std::shared_ptr<RunState> state, std::size_t index);
    void defaultsNext(std::shared_ptr<RunState> state, std::size_t index);
    void packagesNext(std::shared_ptr<RunState> state, std::size_t index);
    void finishRun(std::shared_ptr<RunState> state);
    enum class Detect { no, yes };
    void stopRun(std::shared_ptr<RunState> state, std::string message, Detect detect);
    void reloadModel(std::shared_ptr<RunState> state, Detect detect);
    template <class F>
    auto guarded(F f);

    migration::LegacyInstall install_;
    const runtimesclient::RuntimesModel& model_;
    ReplacementActions actions_;
    ReplacementJobs jobs_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace quillfen::runtimespane

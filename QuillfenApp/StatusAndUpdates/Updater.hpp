#pragma once
#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Defaults.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <thread>

namespace quillfen::app {

// The app's updater: the state the status panel and the status item show (an update
// waiting, a check running, the short up-to-date notice), the user's and the quiet
// check, and the scheduled checks that only remind with the dot. Checks run off the main
// thread; every field changes on the main thread only.
class Updater {
public:
    // What one check found: an update, nothing newer (both empty), or why it failed.
    struct Outcome {
        std::optional<UpdateItem> update;
        std::optional<std::string> error;
    };
    // Runs one check; called on a worker thread. The token asks it to give up: the
    // updater is going away.
    using Checker = std::function<Outcome(std::stop_token)>;
    // Downloads, checks and puts an update in place; called on a worker thread, throws
    // UpdateError.
    using Installer = std::function<void(const UpdateItem&, std::stop_token)>;
    // Where the version the user skipped is kept.
    static constexpr std::string_view skippedVersionKey = "skippedUpdateVersion";
    // Whether scheduled checks run, and when the last check began (seconds since the
    // epoch): kept, so a later start checks at once when a day has passed since.
    static constexpr std::string_view automaticChecksKey = "automaticallyChecksForUpdates";
    static constexpr std::string_view lastCheckKey = "lastUpdateCheck";

    static constexpr auto upToDateShownFor = std::chrono::milliseconds(2500);
    static constexpr auto scheduledEvery = std::chrono::hours(24);

    explicit Updater(Checker checker, Installer installer = {}, std::optional<platform::Defaults> defaults = std::nullopt);
    // Stops the running check or install and waits for its thread.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const std::optional<std::string>& available() const { return available_; }
    bool busy() const { return busy_; }
    bool upToDate() const { return upToDate_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    void setAutomaticallyChecks(bool on);
    // How long until the next scheduled check; none while they are off.
    std::optional<std::chrono::milliseconds> untilScheduledCheck() const;
    // Any of the five above changed.
    platform::ChangeSignal<> changed;

    // The dot on the status item: true when a reminder starts, false when it ends.
    std::function<void(bool)> onAvailableChange;
    // Shows what a user's check found (the update, the error or that there is none).
    std::function<void(const Outcome&)> showOutcome;

    // The user's check: its outcome always goes to showOutcome.
    void checkForUpdates();
    // The status panel's check: up to date shows the short notice and keeps `then`;
    // anything else calls `then` and hands over to the user's check. Ignored while busy.
    void checkQuietly(std::function<void()> then);
    // A scheduled check: a newer version only sets the reminder.
    void checkScheduled();
    // Installs the update the user chose; `done` gets none when it is in place, else the
    // sentence that says why not. Checks wait meanwhile (busy). False, and nothing done,
    // while a check runs.
    bool install(const UpdateItem& item, std::function<void(std::optional<std::string> error)> done);
    // The version the user chose to skip: a scheduled check does not remind of it; the
    // user's own checks still show it.
    std::optional<std::string> skippedVersion() const;
    void skipVersion(const std::string& version);

    // The user attended to the update, or its session ended.
    void clearReminder() { setAvailable(std::nullopt); }

    void setAvailable(std::optional<std::string> version);
    void finishQuietCheck(const Outcome& outcome);
    void showUpToDate();

private:
    enum class Kind { user, quiet, scheduled };
    void start(Kind kind);
    void finished(Kind kind, const Outcome& outcome);
    void setBusy(bool busy);
    // The next scheduled check: a day after the last one, at once when that is past.
    void scheduleNext();

    Checker checker_;
    Installer installer_;
    std::optional<platform::Defaults> defaults_;
    std::optional<std::string> available_;
    bool busy_ = false;
    bool upToDate_ = false;
    int upToDateShown_ = 0;
    bool automaticallyChecks_ = true;
    std::function<void()> quietCheck_;
    struct Timers;
    std::unique_ptr<Timers> timers_;
    // Checks that end after the updater find it gone through this.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    // The one check or install at a time (busy).
    std::jthread worker_;
};

} // namespace quillfen::app

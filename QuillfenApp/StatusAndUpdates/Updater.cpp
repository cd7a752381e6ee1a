/*
 * Runs update checks and installs one at a time on a worker thread and keeps the state the
 * interface shows. start() and install() both set busy_, launch worker_ and post the result to the
 * main thread, where finished() or the install callback clears busy_ before anything else. The
 * kind of check decides what follows: a user's check goes to showOutcome, a quiet one to
 * finishQuietCheck(), a scheduled one only sets the reminder. One single-shot timer drives the
 * daily checks from the time stored under lastCheckKey. Posted calls hold a weak pointer to
 * lifetime_ and do nothing once the updater is destroyed.
 */
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace quillfen::app {

struct Updater::Timers {
    QTimer scheduled;
};

Updater::Updater(Checker checker, Installer installer, std::optional<platform::Defaults> defaults)
    : checker_(std::move(checker)), installer_(std::move(installer)), defaults_(std::move(defaults)),
      timers_(std::make_unique<Timers>()) {
    if (defaults_) {
        // Checks are on unless the user has stored a choice.
        automaticallyChecks_ = defaults_->boolean(automaticChecksKey).value_or(true);
    }
    timers_->scheduled.setSingleShot(true);
    QObject::connect(&timers_->scheduled, &QTimer::timeout, [this] {
        if (automaticallyChecks_ && !busy_) {
            // Needs no restart of the timer here: start() calls scheduleNext().
            start(Kind::scheduled);
        } else {
            // An install holds the updater: try again a day later.
            timers_->scheduled.start(std::chrono::duration_cast<std::chrono::milliseconds>(scheduledEvery));
        }
    });
    scheduleNext();
}

namespace {
using Clock = std::chrono::system_clock;
// The stored time has to mean the same after a restart, so these work on the system clock; a
// steady clock's epoch would not.
Clock::time_point fromSeconds(double seconds) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}
double toSeconds(Clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}
} // namespace

// Arms the timer from the stored time of the last check, replacing any wait already running.
// Without defaults_ nothing is stored, so the wait is a full day from now.
void Updater::scheduleNext() {
    if (!automaticallyChecks_) {
        timers_->scheduled.stop();
        return;
    }
    const auto now = Clock::now();
    auto last = now;
    if (const auto stored = defaults_ ? defaults_->number(lastCheckKey) : std::nullopt) {
        last = fromSeconds(*stored);
    } else if (defaults_) {
        // A first start waits a day, like every later check.
        defaults_->remember(lastCheckKey, toSeconds(now));
    }
    // A last check in the future (the clock was put back) waits at most a day.
    const auto due = std::clamp<Clock::duration>(last + scheduledEvery - now, Clock::duration::zero(),
                                                 std::chrono::duration_cast<Clock::duration>(scheduledEvery));
    // Rounded up, so the timer is not set shorter than the computed wait.
    timers_->scheduled.start(std::chrono::ceil<std::chrono::milliseconds>(due));
}

Updater::~Updater() {
    // A check waiting on the network gives up at the request; no thread outlives us.
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::optional<std::chrono::milliseconds> Updater::untilScheduledCheck() const {
    if (!timers_->scheduled.isActive()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(timers_->scheduled.remainingTime());
}

void Updater::setAutomaticallyChecks(bool on) {
    if (automaticallyChecks_ == on) {
        return;
    }
    automaticallyChecks_ = on;
    if (defaults_) {
        defaults_->remember(automaticChecksKey, on);
    }
    // Switched back on, this counts from the last check, so an overdue one starts at once.
    scheduleNext();
    changed.notify();
}

void Updater::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        changed.notify();
    }
}

void Updater::checkForUpdates() { start(Kind::user); }

void Updater::checkQuietly(std::function<void()> then) {
    // Tested before quietCheck_ is stored; otherwise a second request would replace the callback
    // of the check still running.
    if (busy_) {
        return; // dropped without a call
    }
    quietCheck_ = std::move(then);
    start(Kind::quiet);
}

void Updater::checkScheduled() {
    if (automaticallyChecks_ && !busy_) {
        start(Kind::scheduled);
    }
}

// A request made while busy is dropped, not queued.
void Updater::start(Kind kind) {
    if (busy_) {
        return;
    }
    setBusy(true);
    if (defaults_) {
        // Stored as the check begins, so a failed check also waits a day, and before
        // scheduleNext(), which reads it; the other way round the wait would be counted from the
        // previous check.
        defaults_->remember(lastCheckKey, toSeconds(Clock::now()));
    }
    scheduleNext();
    // The answer comes back through the application's event loop, to the main thread.
    worker_ = std::jthread([checker = checker_, kind, alive = std::weak_ptr(lifetime_), this](std::stop_token stop) {
        Outcome outcome;
        try {
            outcome = checker ? checker(stop) : Outcome{.error = UpdateError::of(UpdateError::Kind::feed).what()};
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, this, kind, outcome] {
            if (alive.lock()) {
                finished(kind, outcome);
            }
        });
    });
}

void Updater::finished(Kind kind, const Outcome& outcome) {
    // Comes first so that whatever the outcome triggers can start an install or another check,
    // which both refuse while busy.
    setBusy(false);
    switch (kind) {
    case Kind::user:
        clearReminder();
        if (showOutcome) {
            showOutcome(outcome);
        }
        break;
    case Kind::quiet:
        finishQuietCheck(outcome);
        break;
    case Kind::scheduled:
        // A scheduled failure is dropped silently. The skip test compares version, while the
        // reminder shows displayVersion.
        if (outcome.update && outcome.update->version != skippedVersion()) {
            setAvailable(outcome.update->displayVersion);
        }
        break;
    }
}

bool Updater::install(const UpdateItem& item, std::function<void(std::optional<std::string> error)> done) {
    if (busy_) {
        return false;
    }
    // Set on the main thread before the worker exists, so no check can slip in between.
    setBusy(true);
    worker_ = std::jthread([installer = installer_, item, alive = std::weak_ptr(lifetime_), this,
                            done = std::move(done)](std::stop_token stop) {
        std::optional<std::string> error;
        try {
            if (!installer) {
                throw UpdateError::of(UpdateError::Kind::install);
            }
            installer(item, stop);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, this, error, done] {
            if (alive.lock()) {
                setBusy(false);
                if (done) {
                    done(error);
                }
            }
        });
    });
    // Means only that the install has started; its result reaches done later.
    return true;
}

std::optional<std::string> Updater::skippedVersion() const {
    return defaults_ ? defaults_->string(skippedVersionKey) : std::nullopt;
}

void Updater::skipVersion(const std::string& version) {
    if (defaults_) {
        defaults_->set(skippedVersionKey, version);
    }
    // The reminder ends even when there are no defaults_ to keep the skipped version in.
    clearReminder();
}

void Updater::finishQuietCheck(const Outcome& outcome) {
    if (!quietCheck_) {
        return;
    }
    // Taken out before use, so the member is free for the next quiet check; it is set to nullptr
    // because a moved-from std::function has no specified content.
    auto then = std::move(quietCheck_);
    quietCheck_ = nullptr;
    if (!outcome.update && !outcome.error) {
        showUpToDate();
        return;
    }
    then();
    // The user sees the update or the error through their own check.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::weak_ptr(lifetime_), this] {
            if (alive.lock()) {
                checkForUpdates();
            }
        },
        Qt::QueuedConnection);
}

void Updater::showUpToDate() {
    // Each showing gets its own number, so an older timer cannot cut a newer notice short. Shown
    // at 0 s and again at 1 s, the first timer fires at 2.5 s, finds 2 instead of 1 and leaves it;
    // the second clears it at 3.5 s.
    const int token = ++upToDateShown_;
    if (!upToDate_) {
        upToDate_ = true;
        changed.notify();
    }
    QTimer::singleShot(upToDateShownFor, QCoreApplication::instance(), [alive = std::weak_ptr(lifetime_), this, token] {
        if (alive.lock() && upToDateShown_ == token && upToDate_) {
            upToDate_ = false;
            changed.notify();
        }
    });
}

void Updater::setAvailable(std::optional<std::string> version) {
    if (version == available_) {
        return;
    }
    // Only a switch between none and some counts: none to 2.1 reports true, 2.1 to 2.2 raises
    // changed alone, and 2.2 to none reports false.
    const bool edge = version.has_value() != available_.has_value();
    available_ = std::move(version);
    changed.notify();
    if (edge && onAvailableChange) {
        onAvailableChange(available_.has_value());
    }
}

} // namespace quillfen::app

/*
 * Keeps the state of the autocomplete setup in plain fields and changes them through assign, which
 * notifies listeners only when a value differs. The shell block, the login item and the short-name
 * link are changed in place: an exception becomes error text, and the real state is then read
 * back. The name check and the input-method work go through runThen, which runs them on another
 * executor and posts the result to the main one. There a weak reference to lifetime_ drops results
 * for a destroyed object, and a task number drops outdated ones.
 */
#include "QuillfenApp/Integration/IntegrationSettings.hpp"

#include "QuillfenApp/Integration/AppRequests.hpp"
#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenSettings/SettingsContext.hpp"
#include "platform/Desktop/Log.hpp"

#include <unistd.h>

namespace quillfen::app {

namespace fs = std::filesystem;

std::string_view words(LoginItemState state) {
    switch (state) {
    case LoginItemState::on: return "on";
    case LoginItemState::needsApproval: return "needs approval";
    case LoginItemState::off: break;
    }
    return "off";
}

std::string title(LoginItemState state) {
    std::string text(words(state));
    // The arithmetic holds for lower-case ASCII, which each text from words starts with: 'o' - 'a'
    // + 'A' is 'O', so "on" becomes "On".
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// installer_ and loginItem_ are built from the members paths_ and system_, because the parameters
// have been moved from by then. This relies on the class declaring paths_ and system_ before them.
IntegrationSettings::IntegrationSettings(settings::AppDefaults defaults, platform::UserPaths paths, System system)
    : defaults_(std::move(defaults)),
      paths_(std::move(paths)),
      system_(std::move(system)),
      installer_(shell::ShellInstaller::zsh(paths_)),
      loginItem_(paths_, system_.appID) {
    // Plain assignments instead of assign: nobody can be listening to changed during construction.
    shellEnabled_ = defaults_.shellIntegrationEnabled();
    shortName_ = defaults_.shortName();
    loginStatus_ = loginItem_.isEnabled() ? LoginItemState::on : LoginItemState::off;
    accessibilityTrusted_ = system_.isTrusted();
    blockInstalled_ = installer_.isInstalled();
    zedInput_ = defaults_.zedInputMethod();
}

IntegrationSettings::~IntegrationSettings() = default;

// An equal value is dropped silently, so the polling and re-reading code can assign on each pass
// without waking the views. Each differing field notifies on its own, after it has been written,
// so one operation may notify several times.
template <class T>
void IntegrationSettings::assign(T& field, T value) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    changed.notify();
}

// work runs off the main thread and may outlast this object, so it must carry copies of what it
// needs and not touch members; the main executor's pointer is copied for the same reason. done may
// use this, because alive is checked on the main thread just before the call. Exceptions are not
// caught here, so work that reports failure to done has to return it as its result.
template <class Result>
void IntegrationSettings::runThen(platform::Executor& executor, std::function<Result()> work,
                                  std::function<void(Result)> done) {
    executor.post([work = std::move(work), done = std::move(done), main = system_.main,
                   alive = std::weak_ptr(lifetime_)]() mutable {
        auto result = work();
        main->post([done = std::move(done), result = std::move(result), alive]() mutable {
            if (alive.lock()) {
                done(std::move(result));
            }
        });
    });
}

void IntegrationSettings::setShellEnabled(bool on) { assign(shellEnabled_, on); }

// An error from the last update counts as inactive even when an earlier block is still in the rc
// file.
bool IntegrationSettings::shellActive() const { return shellEnabled_ && !shellError_ && blockInstalled_; }

// The order decides which state wins: switched off comes before failed, and failed before missing
// accessibility. With no trust but accessibilityRoad_ false, an active shell integration is still
// ready.
SetupStatus IntegrationSettings::setupStatus() const {
    if (!shellEnabled_) {
        return SetupStatus::off;
    }
    if (!shellActive()) {
        return SetupStatus::failed;
    }
    return accessibilityTrusted_ || !accessibilityRoad_ ? SetupStatus::ready : SetupStatus::needsAccessibility;
}

void IntegrationSettings::setAccessibilityIsTheRoad(bool road) { assign(accessibilityRoad_, road); }

void IntegrationSettings::setUnreached(std::optional<Unreached> unreached) { assign(unreached_, std::move(unreached)); }

bool IntegrationSettings::refresh() {
    // Also starts the timer again when trust has been withdrawn since the last look.
    pollTrust();
    assign(loginStatus_, loginItem_.isEnabled() ? LoginItemState::on : LoginItemState::off);
    assign(blockInstalled_, installer_.isInstalled());
    return blockInstalled_;
}

// Only reads the state of the shell block and does not rewrite it. The error of an earlier attempt
// is dropped, so shellActive then depends on the stored switch and on whether the block is there.
bool IntegrationSettings::reload() {
    assign(shellEnabled_, defaults_.shellIntegrationEnabled());
    assign(shellError_, std::optional<std::string>());
    // Compared first, so a reload that leaves the name alone keeps its verdict and starts no new
    // probe.
    if (auto stored = defaults_.shortName(); stored != shortName_) {
        assign(shortName_, std::move(stored));
        assign(shortNameError_, std::optional<std::string>());
        recheckShortName();
    }
    if (const bool stored = defaults_.zedInputMethod(); stored != zedInput_) {
        // The field has to change before syncZedInput, which reads it to choose between installing
        // and removing.
        assign(zedInput_, stored);
        syncZedInput(true);
    }
    return refresh();
}

void IntegrationSettings::switchShell(bool on) {
    // The choice is saved first; if that fails, neither the field nor the rc file is touched.
    if (!stored([&] { defaults_.setShellIntegrationEnabled(on); })) {
        return;
    }
    setShellEnabled(on);
    if (on) {
        updateShellBlock();
    } else {
        removeShellBlock();
    }
}

bool IntegrationSettings::updateShellBlock() {
    try {
        // A stored name that breaks the naming rules never becomes a link path.
        look::ShellIntegration::install(installer_, toolURL(), shell::ShortName::stored(defaults_.defaults()),
                                            settings::SettingsContext::current(paths_).appearance, paths_,
                                            system_.clock->date());
        assign(shellError_, std::optional<std::string>());
    } catch (const std::exception& error) {
        assign(shellError_, std::optional("Could not update " + paths_.abbreviated(installer_.rcFile.string()) + ": " +
                                          error.what()));
    }
    // Read back after a failure too. An install that threw can leave an older block in place, so a
    // true result means that a block is there, not that this update worked; shellError_ tells
    // that.
    assign(blockInstalled_, installer_.isInstalled());
    return blockInstalled_;
}

void IntegrationSettings::removeShellBlock() {
    try {
        installer_.uninstall(system_.clock->date());
        assign(shellError_, std::optional<std::string>());
    } catch (const std::exception& error) {
        assign(shellError_, std::optional("Could not update " + paths_.abbreviated(installer_.rcFile.string()) + ": " +
                                          error.what()));
    }
    // A failed removal can leave the block in place, so the field follows the file and not the
    // request.
    assign(blockInstalled_, installer_.isInstalled());
}

void IntegrationSettings::setOpenAtLogin(bool on) {
    assign(loginError_, AppRequests::changeLoginItem(loginItem_, system_.executable, on));
    // The status comes from the login item itself, not from the argument, so after a failed change
    // the switch shows what is really set.
    assign(loginStatus_, loginItem_.isEnabled() ? LoginItemState::on : LoginItemState::off);
}

void IntegrationSettings::openAccessibilitySettings() {
    system_.requestTrust();
    pollTrust();
}

// Checks once and keeps at most one repeating timer while trust is missing: a further call finds
// trustTimer_ set and leaves it running. The timer calls this same method every 2000 ms, and the
// first check that finds trust drops it. After that nothing polls until the next outside call.
void IntegrationSettings::pollTrust() {
    assign(accessibilityTrusted_, system_.isTrusted());
    if (accessibilityTrusted_) {
        trustTimer_.reset();
        return;
    }
    if (!trustTimer_) {
        trustTimer_ = system_.repeat(trustInterval, [this, alive = std::weak_ptr(lifetime_)] {
            if (alive.lock()) {
                pollTrust();
            }
        });
    }
}

bool IntegrationSettings::shortNameLinked(const std::string& name) const {
    const auto links = installer_.linkURLs(name);
    // With the error code, a path that cannot be read gives false instead of an exception.
    // is_symlink looks at the link itself, so a link whose target is gone still counts as linked.
    std::error_code error;
    // The tool's own link first, then the name's, which an invalid name has none of.
    return links.size() > 1 && fs::is_symlink(links.back(), error);
}

void IntegrationSettings::recheckShortName() {
    // Two quick calls get the numbers 1 and 2; when the first verdict arrives the counter is at 2,
    // so it is dropped. The old verdict is cleared at once, because it may belong to another name.
    const std::uint64_t task = ++shortNameTask_;
    assign(shortNameCheck_, std::optional<shell::ShortName::Check>());
    checkShortName(shortName_, [this, task](shell::ShortName::Check check) {
        if (task == shortNameTask_) {
            assign(shortNameCheck_, std::optional(std::move(check)));
        }
    });
}

// Leaves shortNameTask_ alone, so judging some other name does not cancel a pending verdict on the
// stored one.
void IntegrationSettings::checkShortName(const std::string& name, std::function<void(shell::ShortName::Check)> done) {
    runThen<shell::ShortName::Check>(
        *system_.probes,
        [check = system_.checkShortName, name, bin = installer_.binFolder()] { return check(name, bin); },
        std::move(done));
}

void IntegrationSettings::applyShortName(const std::string& name) {
    try {
        look::ShellIntegration::linkShortName(name, defaults_.defaults(), installer_, toolURL());
        assign(shortNameError_, std::optional<std::string>());
    } catch (const std::exception& error) {
        assign(shortNameError_, std::optional("Could not link " + name + ": " + error.what()));
    }
    // Taken from the defaults and not from the argument, so the field shows what is stored whether
    // or not the link was made.
    assign(shortName_, defaults_.shortName());
    recheckShortName();
}

std::optional<fs::path> IntegrationSettings::toolURL() const {
    if (!system_.appContents) {
        return std::nullopt;
    }
    auto tool = *system_.appContents / "MacOS" / "quillfen";
    // A tool that is missing or not executable is reported as none, the same as having no bundle.
    return ::access(tool.c_str(), X_OK) == 0 ? std::optional(tool) : std::nullopt;
}

std::map<std::string, std::string> IntegrationSettings::commandAliases() const {
    if (shortName_.empty()) {
        return {};
    }
    // Only a verdict of invalid or taken withdraws the alias. While a check is still running the
    // alias stays, so a recheck does not make it vanish for a moment. A usable name "q" gives the
    // single entry "q" to "quillfen".
    if (shortNameCheck_ && (std::holds_alternative<shell::ShortName::Invalid>(*shortNameCheck_) ||
                            std::holds_alternative<shell::ShortName::Taken>(*shortNameCheck_))) {
        return {};
    }
    return {{shortName_, "quillfen"}};
}

// The new value is not compared with the current one, so switching on again repeats the install,
// which allows a retry after an error.
void IntegrationSettings::setZedInput(bool on) {
    if (!stored([&] { defaults_.setZedInputMethod(on); })) {
        return;
    }
    assign(zedInput_, on);
    syncZedInput(true);
}

bool IntegrationSettings::stored(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const std::exception& error) {
        // Not saved: nothing changes, and the switch that offered it shows the stored value.
        platform::Log("dev.quillfen", "settings").error("not saved: {}", error.what());
        changed.notify();
        return false;
    }
}

// Brings the input method in line with zedInput_. Suppose it is switched on as task 1 and off as
// task 2 before the install ends: the install's result then sees 1 against 2 and returns, so it
// cannot enable the caret again after the switch-off.
void IntegrationSettings::syncZedInput(bool force) {
    // A newer sync drops the result of any earlier one still running.
    const std::uint64_t task = ++zedInputTask_;
    if (zedInput_) {
        assign(zedInputBusy_, true);
        assign(zedInputError_, std::optional<std::string>());
        runThen<std::optional<std::string>>(
            *system_.inputMethod,
            [install = system_.installInputMethod]() -> std::optional<std::string> {
                try {
                    install();
                    return std::nullopt;
                } catch (const std::exception& error) {
                    return std::string(error.what());
                }
            },
            [this, task](std::optional<std::string> failure) {
                // An outdated result must not clear the busy flag either, since a newer install
                // may still be running.
                if (task != zedInputTask_) {
                    return;
                }
                if (!failure) {
                    // The caret is asked through the input method only once the install has
                    // succeeded.
                    system_.setInputMethodCaret(true);
                } else {
                    assign(zedInputError_, std::move(failure));
                }
                assign(zedInputBusy_, false);
            });
        return;
    }
    // Takes effect at once, without waiting for the removal. The busy flag is cleared here because
    // the result of an install still running is now outdated and will not clear it.
    system_.setInputMethodCaret(false);
    assign(zedInputBusy_, false);
    // On the install's own queue: an install still running finishes first, and is then
    // taken away again rather than left in place.
    runThen<std::optional<std::string>>(
        *system_.inputMethod,
        [remove = system_.removeInputMethod, force]() -> std::optional<std::string> {
            try {
                remove(force);
                return std::nullopt;
            } catch (const std::exception& error) {
                return "Could not turn the input method off: " + std::string(error.what());
            }
        },
        [this, task](std::optional<std::string> failure) {
            if (task == zedInputTask_) {
                assign(zedInputError_, std::move(failure));
            }
        });
}

} // namespace quillfen::app

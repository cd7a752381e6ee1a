#pragma once
#include "QuillfenApp/Integration/Unreached.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Desktop/LoginItem.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Clock.hpp"
#include "platform/Executor.hpp"
#include "platform/UserPaths.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::app {

// Whether autocomplete works, and the one step missing when it does not.
enum class SetupStatus { ready, needsAccessibility, failed, off };

// The login item in words: "on", "off", "needs approval". An autostart entry never waits
// for approval, but the answers keep the word.
enum class LoginItemState { on, off, needsApproval };
std::string_view words(LoginItemState state);
// The words with the first letter upper-cased.
std::string title(LoginItemState state);

// The app's one record of how far the autocomplete setup has got, and the only code in
// the app that changes it: the zsh block, open at login, the accessibility switch, the
// short command name and the input method. Main thread only; `changed` fires after any
// field really changed. Slow work (the short-name probe, the input-method install) runs
// on executors of its own and comes back on the main one; a newer request of the same
// kind drops the older one's result. No operation throws: failures become the error
// fields' sentences.
class IntegrationSettings {
public:
    // What lies outside the app; real() in IntegrationSystem.cpp gives the desktop's.
    struct System {
        // Where results come back, and where the slow work runs.
        platform::Executor* main = nullptr;
        platform::Executor* probes = nullptr;
        platform::Executor* inputMethod = nullptr;
        // Calls tick on the main thread every interval until the token is dropped.
        std::function<std::shared_ptr<void>(std::chrono::milliseconds interval, std::function<void()> tick)> repeat;
        std::function<bool()> isTrusted;
        // Asks the desktop to turn accessibility on.
        std::function<void()> requestTrust;
        // The app bundle's Contents folder; none outside a bundle.
        std::optional<std::filesystem::path> appContents;
        // The program an autostart entry starts.
        std::filesystem::path executable;
        std::string appID;
        // Throws with the sentence for the user.
        std::function<void()> installInputMethod;
        // Force: also when our registration is not in place. Throws.
        std::function<bool(bool force)> removeInputMethod;
        // Lets the caret channel ask the input method, or stops it.
        std::function<void(bool)> setInputMethodCaret;
        std::function<shell::ShortName::Check(const std::string& name, const std::filesystem::path& binFolder)>
            checkShortName;
        // Dates the backup of the rc file.
        std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>();
    };

    static constexpr std::chrono::milliseconds trustInterval{2000};

    IntegrationSettings(settings::AppDefaults defaults, platform::UserPaths paths, System system);
    ~IntegrationSettings();
    IntegrationSettings(const IntegrationSettings&) = delete;
    IntegrationSettings& operator=(const IntegrationSettings&) = delete;

    platform::ChangeSignal<> changed;

    bool shellEnabled() const { return shellEnabled_; }
    // Only the field: callers store the choice and then update or remove the block.
    void setShellEnabled(bool on);
    const std::optional<std::string>& shellError() const { return shellError_; }
    LoginItemState loginStatus() const { return loginStatus_; }
    const std::optional<std::string>& loginError() const { return loginError_; }
    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    // Whether a terminal on this computer finds the cursor only through accessibility;
    // where none does (xterm's grid report, kitty's, an input method) the permission is
    // no step of the setup. Until the terminals are known, it counts as one.
    bool accessibilityIsTheRoad() const { return accessibilityRoad_; }
    void setAccessibilityIsTheRoad(bool road);
    // The terminal the popup last could not open in; none once it opened again.
    const std::optional<Unreached>& unreached() const { return unreached_; }
    void setUnreached(std::optional<Unreached> unreached);
    const std::string& shortName() const { return shortName_; }
    // None while no verdict has arrived.
    const std::optional<shell::ShortName::Check>& shortNameCheck() const { return shortNameCheck_; }
    const std::optional<std::string>& shortNameError() const { return shortNameError_; }
    // Whether the name's link beside the tool is in place now.
    bool shortNameLinked(const std::string& name) const;
    bool blockInstalled() const { return blockInstalled_; }
    bool zedInput() const { return zedInput_; }
    bool zedInputBusy() const { return zedInputBusy_; }
    const std::optional<std::string>& zedInputError() const { return zedInputError_; }
    const shell::ShellInstaller& installer() const { return installer_; }
    const platform::UserPaths& paths() const { return paths_; }
    bool trustTimerRunning() const { return trustTimer_ != nullptr; }

    bool shellActive() const;
    SetupStatus setupStatus() const;

    // Re-reads what can change outside the app; returns blockInstalled.
    bool refresh();
    // Follows a change of the "terminals" keys that another process made.
    bool reload();
    // Turning the integration on or off in the callers' fixed order: the field, the
    // stored choice, then the block.
    void switchShell(bool on);
    bool updateShellBlock();
    void removeShellBlock();

    bool openAtLogin() const { return loginStatus_ != LoginItemState::off; }
    void setOpenAtLogin(bool on);

    void openAccessibilitySettings();
    void pollTrust();

    void recheckShortName();
    // Judges any name without touching the stored state; the verdict comes on the main thread.
    void checkShortName(const std::string& name, std::function<void(shell::ShortName::Check)> done);
    void applyShortName(const std::string& name);
    std::optional<std::filesystem::path> toolURL() const;
    std::map<std::string, std::string> commandAliases() const;

    void setZedInput(bool on);
    void syncZedInput(bool force);

private:
    template <class T>
    void assign(T& field, T value);
    // Runs a write to the app's defaults; false, with every view told, when it failed.
    bool stored(const std::function<void()>& write);
    // Runs work on an executor, then done with its result on the main thread while this
    // instance lives.
    template <class Result>
    void runThen(platform::Executor& executor, std::function<Result()> work, std::function<void(Result)> done);

    settings::AppDefaults defaults_;
    platform::UserPaths paths_;
    System system_;
    shell::ShellInstaller installer_;
    platform::LoginItem loginItem_;

    bool shellEnabled_ = true;
    std::optional<std::string> shellError_;
    LoginItemState loginStatus_ = LoginItemState::off;
    std::optional<std::string> loginError_;
    bool accessibilityTrusted_ = false;
    bool accessibilityRoad_ = true;
    std::optional<Unreached> unreached_;
    std::string shortName_;
    std::optional<shell::ShortName::Check> shortNameCheck_;
    std::optional<std::string> shortNameError_;
    bool blockInstalled_ = false;
    bool zedInput_ = false;
    bool zedInputBusy_ = false;
    std::optional<std::string> zedInputError_;

    std::shared_ptr<void> trustTimer_;
    // A task's result counts only while its generation is the latest of its kind.
    std::uint64_t shortNameTask_ = 0;
    std::uint64_t zedInputTask_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace quillfen::app

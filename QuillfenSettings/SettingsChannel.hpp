#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuillfenSettings/AppRequest.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

// Why an ask failed; what() is the text shown to the person.
class SettingsChannelError : public std::runtime_error {
public:
    enum class Kind { app, appNotRunning, noAnswer };

    static SettingsChannelError app(const std::string& message) { return {Kind::app, message}; }
    static SettingsChannelError appNotRunning(const platform::UserPaths& paths);
    static SettingsChannelError noAnswer();

    Kind kind() const noexcept { return kind_; }
    std::string description() const { return what(); }

private:
    SettingsChannelError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// The command that opens the app here, named in the not-running message: the app's
// executable beside this program's (the bundle's MacOS folder), else the installed
// bundle's under the home of paths, started in its own session so the terminal stays free.
std::string appLaunchCommand(const platform::UserPaths& paths);

// The tool and the running app talk through three notifications: changed keys,
// requests and replies. Replies count only from the current owner of the app's bus name.
class SettingsChannel {
public:
    static constexpr const char* changedName = "dev.quillfen.settings.changed";
    static constexpr const char* requestName = "dev.quillfen.settings.request";
    static constexpr const char* replyName = "dev.quillfen.settings.reply";

    // Over the given connection; nullptr means there is no session bus: the app counts
    // as not running and posts go nowhere. paths name the installed app when it is not running.
    SettingsChannel(std::shared_ptr<platform::NotificationCenter> center, platform::UserPaths paths);
    // A channel over the process's session bus connection.
    static SettingsChannel shared(const platform::UserPaths& paths);

    // Whether the app (either flavour) runs in another process.
    bool appIsRunning() const;
    void postChanged(const std::vector<std::string>& keys) const;

    using Observation = platform::NotificationCenter::Observation;
    // Handlers run on the channel's reading thread; the app moves the work to its main
    // thread itself. The request handler's answer (or its exception's what()) is the reply.
    [[nodiscard]] Observation observeChanged(std::function<void(const std::vector<std::string>&)> handler) const;
    [[nodiscard]] Observation observeRequests(std::function<std::string(AppRequest)> handler) const;

    // Asks the running app; blocks until the first reply from the app or the time-out.
    // Throws SettingsChannelError.
    std::string ask(AppRequest request, std::chrono::milliseconds timeout) const;

    const std::shared_ptr<platform::NotificationCenter>& center() const { return center_; }

private:
    std::shared_ptr<platform::NotificationCenter> center_;
    platform::UserPaths paths_;
};

// A new random UUID in upper-case text form.
std::string makeUUID();

} // namespace quillfen::settings

#pragma once
#include "platform/Desktop/LoginItem.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillfen::caret {
class Accessibility;
}

namespace quillfen::app {

// The app's answers to what the command-line tool asks over the settings channel: its
// login item (an autostart entry) and whether the accessibility bus is on. Any thread:
// nothing here belongs to the main thread, so a request is answered on the channel's own
// thread and never waits for a main loop that may be busy or already gone.
class AppRequests {
public:
    AppRequests(platform::LoginItem loginItem, std::filesystem::path executable);

    // Whose trust the accessibility answer reports; none: not granted.
    void setAccessibility(std::shared_ptr<caret::Accessibility> accessibility);

    // The answer's text; throws the app case of SettingsChannelError when a login-item
    // change failed.
    std::string answer(settings::AppRequest request);

    // Answers the channel's requests for as long as the token lives; once answers is
    // gone, each request gets the error "Quillfen is quitting".
    // Writes or removes the login item; the failure's text, none on success.
    static std::optional<std::string> changeLoginItem(const platform::LoginItem& item,
                                                      const std::filesystem::path& executable, bool on);

    [[nodiscard]] static settings::SettingsChannel::Observation observe(const settings::SettingsChannel& channel,
                                                                        std::weak_ptr<AppRequests> answers);

private:
    std::string loginStatus() const;
    void setOpenAtLogin(bool on);

    platform::LoginItem loginItem_;
    std::filesystem::path executable_;
    std::mutex mutex_;
    std::optional<std::string> loginError_;
    std::shared_ptr<caret::Accessibility> accessibility_;
};

} // namespace quillfen::app

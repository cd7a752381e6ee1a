#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/UserPaths.hpp"

namespace quillfen::platform {

// The app's login item: an XDG autostart entry named after the app's identifier in
// $XDG_CONFIG_HOME/autostart, which the desktop session starts at login.
class LoginItem {
public:
    LoginItem(UserPaths paths, std::string appID);

    std::filesystem::path file() const;
    // The entry exists and is not hidden or turned off.
    bool isEnabled() const;
    // Writes the entry that starts the executable. Throws MessageError for a path the
    // entry cannot carry (control characters), SystemError when writing fails.
    void enable(const std::filesystem::path& executable) const;
    // True when an entry was removed.
    bool disable() const;

    // The entry's Exec value for one program path, quoted and escaped as the desktop
    // entry rules ask.
    static std::string execValue(std::string_view path);

private:
    UserPaths paths_;
    std::string appID_;
};

} // namespace quillfen::platform

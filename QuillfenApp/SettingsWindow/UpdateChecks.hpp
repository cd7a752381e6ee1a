#pragma once
#include <functional>
#include <string>

namespace quillfen::settingswindow {

// The app's update checks, as the App section's Updates card shows them.
struct UpdateChecks {
    // The host name of the server the checks ask.
    std::string server;
    std::function<bool()> automatic;
    std::function<void(bool)> setAutomatic;
};

} // namespace quillfen::settingswindow

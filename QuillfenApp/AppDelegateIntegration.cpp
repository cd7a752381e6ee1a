// The app's side of the integration settings: its steps in the launch, and what the app
// reloads when another process (the tool) changed keys of the "terminals" or "prompt"
// groups.
#include "QuillfenApp/AppDelegate.hpp"

#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/MainExecutor.hpp"

#include <algorithm>

namespace quillfen::app {

void AppDelegate::launchIntegration() {
    auto& integration = *integration_;
    integration.pollTrust();
    if (!integration.accessibilityTrusted()) {
        // No desktop asks the person on the app's behalf: the panel's Allow turns it on.
        log_.info("accessibility is off: the status panel offers to turn it on");
    }
    if (integration.shellEnabled()) {
        integration.updateShellBlock();
    }
    integration.recheckShortName();
    integration.syncZedInput(false);
}

settings::SettingsChannel::Observation AppDelegate::observeIntegrationKeys(const settings::SettingsChannel& channel) {
    // The channel's handlers run on its own thread; the settings belong to the main one.
    return channel.observeChanged(
        [this, main = main_.get(), alive = std::weak_ptr(lifetime_)](const std::vector<std::string>& keys) {
            main->post([this, alive, keys] {
                if (alive.lock()) {
                    integrationKeysChanged(keys);
                }
            });
        });
}

void AppDelegate::integrationKeysChanged(const std::vector<std::string>& keys) {
    auto has = [&keys](std::string_view group) {
        return std::any_of(keys.begin(), keys.end(),
                           [group](const std::string& key) { return key.substr(0, key.find('.')) == group; });
    };
    if (has("terminals")) {
        integration_->reload();
        findAccessibilityRoad();
        refreshStatus();
    } else if (has("app")) {
        // The tool took the login entry away (uninstall --all): the window reads it again.
        integration_->refresh();
        refreshStatus();
    }
    if (has("prompt")) {
        publishIcons();
    }
}

} // namespace quillfen::app

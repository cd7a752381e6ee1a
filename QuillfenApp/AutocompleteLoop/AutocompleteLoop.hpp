#pragma once
#include "platform/Desktop/Log.hpp"
#include "platform/UserPaths.hpp"
#include "session-hub/HubEvent.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen::completion {
class CompletionEngine;
class UsageIndex;
} // namespace quillfen::completion
namespace quillfen::hub {
class SessionHub;
}
namespace quillfen::ui {
class IconStore;
class PopupSettings;
class PopupWindowController;
} // namespace quillfen::ui
namespace quillfen::autocomplete {
class AutocompleteController;
class EventPump;
class PopupPresenter;
} // namespace quillfen::autocomplete
namespace quillfen::platform {
class QueueExecutor;
}
namespace quillfen::prompt {
class PromptService;
}
namespace quillfen::caret {
class Accessibility;
class WindowList;
class WindowWatch;
} // namespace quillfen::caret

namespace quillfen::app {

class AppStatus;
class IntegrationSettings;
class MainExecutor;
class PopupOnDemand;

// From a shell's keystroke to its popup: the session hub, the controller that asks the
// engine, the prompt service, the popup at the caret made on first need, and the count of
// the commands a shell's PATH holds. Main thread only.
class AutocompleteLoop {
public:
    struct Inputs {
        const platform::UserPaths& paths;
        MainExecutor& main;
        AppStatus& status;
        ui::PopupSettings& popupSettings;
        IntegrationSettings& integration;
        // The kind icons the popup draws, shared with the settings window.
        std::function<ui::IconStore&()> iconStore;
        // The popup's settings button.
        std::function<void()> openSettings;
    };

    explicit AutocompleteLoop(Inputs inputs);
    ~AutocompleteLoop();
    AutocompleteLoop(const AutocompleteLoop&) = delete;
    AutocompleteLoop& operator=(const AutocompleteLoop&) = delete;

    // Opens the shells' channels and answers them from the engine; a failure is the app's
    // start problem (or the running one, when another copy holds the channels).
    void start(std::shared_ptr<completion::CompletionEngine> engine);
    // Ends the count under way, then the hub and the pump that waits for its end; no
    // shell's event is handled after it.
    void stop();
    // On quit: hides every popup, stops the hub and writes the pending usage.
    void willTerminate();

    // Made by start(); none before it or when it failed.
    std::shared_ptr<caret::Accessibility> accessibility() const { return accessibility_; }
    int shells() const;
    // Closes the popup unless it follows its terminal's window, which hides it itself.
    void dismissPopup();
    // Tells every shell its theme changed.
    void notifyThemeChanged();

private:
    std::shared_ptr<autocomplete::PopupPresenter> makePopup();
    void afterEvent(const hub::HubEvent& event);
    void countCoverage(std::vector<std::string> paths, std::set<std::string> completed);
    void cancelCount();

    platform::Log log_{"Quillfen", "app"};
    Inputs in_;
    std::shared_ptr<completion::CompletionEngine> engine_;
    std::shared_ptr<completion::UsageIndex> usage_;
    std::unique_ptr<platform::QueueExecutor> work_;
    std::unique_ptr<platform::QueueExecutor> coverageQueue_;
    std::unique_ptr<caret::WindowList> windows_;
    std::unique_ptr<caret::WindowWatch> watch_;
    // Before the presenter, whose locator asks it.
    std::shared_ptr<caret::Accessibility> accessibility_;
    std::unique_ptr<ui::PopupWindowController> window_;
    // Makes window_ and the presenter over it on first need; after window_, so the
    // presenter goes first.
    std::shared_ptr<PopupOnDemand> popup_;
    std::unique_ptr<hub::SessionHub> hub_;
    std::shared_ptr<autocomplete::AutocompleteController> controller_;
    std::unique_ptr<prompt::PromptService> promptService_;
    std::unique_ptr<autocomplete::EventPump> events_;
    std::optional<std::vector<std::string>> lastCommandPaths_;
    std::optional<std::set<std::string>> lastCommandNames_;
    std::uint64_t countGeneration_ = 0;
    // Set to end the running count early: a newer report came, or the app quits.
    std::shared_ptr<std::atomic<bool>> countCancelled_;
};

} // namespace quillfen::app

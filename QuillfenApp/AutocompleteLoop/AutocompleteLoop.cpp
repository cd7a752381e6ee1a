#include "QuillfenApp/AutocompleteLoop/AutocompleteLoop.hpp"

// The popup window controller's header hands out its content item without defining it.
#include <QQuickItem>

#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenApp/AutocompleteLoop/PanelPresenter.hpp"
#include "QuillfenApp/AutocompleteLoop/PopupOnDemand.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenAutocomplete/EventPump.hpp"
#include "platform/Executors.hpp"
#include "QuillfenAutocomplete/ShellFolder.hpp"
#include "QuillfenCaret/AtSpiAccessibility.hpp"
#include "QuillfenCaret/WindowList.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/CommandCoverage.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenPrompt/PromptService.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "platform/RuntimeDirectory.hpp"
#include "platform/SerialQueue.hpp"
#include "quillfen_input/InputMethodCaret.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/ChannelError.hpp"
#include "session-hub/SessionHub.hpp"

#include <chrono>
#include <unistd.h>

namespace quillfen::app {

AutocompleteLoop::AutocompleteLoop(Inputs inputs) : in_(std::move(inputs)) {}

AutocompleteLoop::~AutocompleteLoop() { stop(); }

void AutocompleteLoop::start(std::shared_ptr<completion::CompletionEngine> engine) {
    engine_ = std::move(engine);
    try {
        auto sessions = std::make_unique<hub::SessionHub>(hub::ChannelDirectory(in_.paths).prepare());

        accessibility_ = caret::makeAtSpiAccessibility();
        // Made when the first shell attaches: an app that no shell uses stays small, and
        // the window is ready before that shell's first keystroke asks for it.
        popup_ = std::make_shared<PopupOnDemand>([this] { return makePopup(); });

        if (!usage_) {
            usage_ = std::make_shared<completion::UsageIndex>(completion::UsageIndex::defaultFile(in_.paths),
                                                              std::chrono::seconds(2));
            if (in_.popupSettings.style().learnsFrom == completion::UsageLearning::off) {
                usage_->reset();
            }
            in_.popupSettings.onChange = [usage = usage_](const ui::PopupStyle& old, const ui::PopupStyle& now) {
                if (now.learnsFrom == completion::UsageLearning::off && old.learnsFrom != completion::UsageLearning::off) {
                    usage->reset();
                }
            };
        }

        work_ = std::make_unique<platform::QueueExecutor>("quillfen.complete");
        auto* hubPtr = sessions.get();
        auto* settings = &in_.popupSettings;
        auto controller = autocomplete::AutocompleteController::make({
            .engine = engine_,
            .ownerPID = static_cast<std::int32_t>(::getpid()),
            .workingDirectory = autocomplete::shellWorkingDirectory,
            .commandsWithoutPopup =
                [settings] {
                    const auto& list = settings->style().commandsWithoutPopup;
                    return std::set<std::string>(list.begin(), list.end());
                },
            .commandAliases = [integration = &in_.integration] { return integration->commandAliases(); },
            .completesCommandNames = [settings] { return settings->style().completesCommandNames; },
            .usage = usage_,
            .learning = [settings] { return settings->style().learnsFrom; },
            .isEnabled = [] { return true; },
            .presenter = popup_,
            .send = [hubPtr](const protocol::AppMessage& message, std::int32_t pid) { return hubPtr->send(message, pid); },
            .main = in_.main,
            .work = *work_,
            .inlineAnswers = autocomplete::AutocompleteController::InlineAnswers::fromMemory,
        });
        sessions->start();

        hub_ = std::move(sessions);
        controller_ = std::move(controller);
        engine_->setLiveValuesChanged([main = &in_.main, weak = std::weak_ptr(controller_)] {
            main->post([weak] {
                if (auto controller = weak.lock()) {
                    controller->refresh();
                }
            });
        });
        promptService_ = std::make_unique<prompt::PromptService>(
            prompt::GitProbe{prompt::GitProbe::findExecutable(), 5, prompt::GitProbe::baseEnvironment(in_.paths)},
            [hubPtr](const protocol::AppMessage& message, std::int32_t pid) { hubPtr->send(message, pid); });
        events_ = std::make_unique<autocomplete::EventPump>(
            hub_->events(), in_.main,
            [this](const hub::HubEvent& event, std::function<void()> done) {
                promptService_->handle(event);
                controller_->handle(event, [this, event, done = std::move(done)] {
                    afterEvent(event);
                    done();
                });
            },
            [] {});
    } catch (const hub::ChannelError& error) {
        controller_.reset();
        popup_.reset();
        if (error.kind() == hub::ChannelError::Case::hubAlreadyRunning) {
            in_.status.setProblem(std::string(AppStatus::runningProblem));
        } else {
            in_.status.setProblem(std::string(AppStatus::startProblem));
            log_.error("start failed: {}", error.what());
        }
    } catch (const std::exception& error) {
        controller_.reset();
        popup_.reset();
        in_.status.setProblem(std::string(AppStatus::startProblem));
        log_.error("start failed: {}", error.what());
    }
}

void AutocompleteLoop::stop() {
    cancelCount();
    // The pump waits for the stream's end, which only a stopped hub gives.
    if (hub_) {
        hub_->stop();
    }
    events_.reset();
}

void AutocompleteLoop::willTerminate() {
    // A count nobody will see stops at its next page. It is waited for here, before the
    // windows go: when the X server goes away meanwhile, the toolkit calls exit(), which
    // destroys what a count still reading pages would use.
    cancelCount();
    coverageQueue_.reset();
    if (controller_) {
        controller_->dismissAll();
    }
    if (hub_) {
        hub_->stop();
    }
    if (usage_) {
        usage_->flush();
    }
}

int AutocompleteLoop::shells() const { return hub_ ? static_cast<int>(hub_->sessionPIDs().size()) : 0; }

void AutocompleteLoop::dismissPopup() {
    // A presenter that follows its terminal's window hides the popup itself while another
    // window is in front and shows it again when the terminal returns: closing it here
    // would take that return away. Without such a watch the popup closes.
    if (controller_ && !watch_) {
        controller_->dismiss();
    }
}

void AutocompleteLoop::notifyThemeChanged() {
    if (!hub_) {
        return;
    }
    for (const auto pid : hub_->sessionPIDs()) {
        hub_->send(protocol::AppMessage::themeChanged(), pid);
    }
}

std::shared_ptr<autocomplete::PopupPresenter> AutocompleteLoop::makePopup() {
    try {
        windows_ = caret::WindowList::x11();
        watch_ = caret::WindowWatch::x11();
        window_ = std::make_unique<ui::PopupWindowController>(in_.popupSettings, in_.openSettings,
                                                              ui::PopupWindowEnvironment{.icons = &in_.iconStore()});
        // Before the shell's first keystroke, not on it.
        window_->drawAhead();
        caret::CaretDesktop caretDesktop;
        caretDesktop.accessibility = accessibility_.get();
        // The X server's windows are in pixels, and so are the points the popup is placed in.
        caretDesktop.displayScale = [](const ui::Rect&) { return 1.0; };
        caretDesktop.home = in_.paths.home();
        caretDesktop.runtimeDir = platform::runtimeDirectory(in_.paths);
        caretDesktop.inputMethodCaret = [](const std::optional<std::string>& bundleID) -> std::optional<ui::Rect> {
            auto rect = input::InputMethodCaret::shared().caretRect(bundleID, input::channel::wait);
            if (!rect) {
                return std::nullopt;
            }
            return ui::Rect{.x = rect->x, .y = rect->y, .width = rect->w, .height = rect->h};
        };
        return std::make_shared<PanelPresenter>(
            *window_, std::move(caretDesktop),
            PanelPresenter::Desktop{.windows = windows_.get(),
                                    .firstScreenMaxY = PanelPresenter::firstScreenMaxY,
                                    .watch = watch_.get(),
                                    .reached = [&integration = in_.integration](std::optional<Unreached> unreached) {
                                        // With the input method on, a late answer is no reason to tell.
                                        if (unreached && unreached->why == Unreached::Why::inputMethod &&
                                            integration.zedInput()) {
                                            return;
                                        }
                                        integration.setUnreached(std::move(unreached));
                                    }});
    } catch (const std::exception& error) {
        log_.error("the popup can't be shown: {}", error.what());
        return nullptr;
    }
}

void AutocompleteLoop::afterEvent(const hub::HubEvent& event) {
    if (event.kind() == hub::HubEvent::Case::attached || event.kind() == hub::HubEvent::Case::detached) {
        if (event.kind() == hub::HubEvent::Case::attached && popup_ && !popup_->prepared()) {
            // After the events already waiting: the shell's first requests go first.
            in_.main.post([popup = std::weak_ptr(popup_)] {
                if (auto ready = popup.lock()) {
                    ready->prepare();
                }
            });
        }
        if (hub_) {
            in_.status.setShells(shells());
        }
        return;
    }
    const auto* message = event.get<hub::HubEvent::Message>();
    const auto* commands = message ? message->message.get<protocol::ShellCommands>() : nullptr;
    if (!commands || (lastCommandPaths_ == commands->paths && lastCommandNames_ == commands->completed)) {
        return;
    }
    lastCommandPaths_ = commands->paths;
    lastCommandNames_ = commands->completed;
    countCoverage(commands->paths, commands->completed);
}

void AutocompleteLoop::countCoverage(std::vector<std::string> paths, std::set<std::string> completed) {
    if (!coverageQueue_) {
        // Hundreds of manual pages read at a shell's first prompt: never ahead of its popup.
        coverageQueue_ =
            std::make_unique<platform::QueueExecutor>("quillfen.coverage", platform::QueuePriority::background);
    }
    // A newer report cancels this count: its result is then logged but not kept.
    const std::uint64_t generation = ++countGeneration_;
    cancelCount();
    countCancelled_ = std::make_shared<std::atomic<bool>>(false);
    coverageQueue_->post([this, generation, engine = engine_, paths = std::move(paths), completed = std::move(completed),
                          cancelled = countCancelled_] {
        const auto start = std::chrono::steady_clock::now();
        const auto coverage =
            completion::CommandCoverage::measure(paths, completed, *engine, [&cancelled] { return cancelled->load(); });
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        log_.info("commands: {} of {} completed, counted in {} ms", coverage.completed, coverage.total, ms);
        in_.main.post([this, generation, coverage] {
            if (generation == countGeneration_) {
                in_.status.setCoverage(coverage);
            }
        });
    });
}

void AutocompleteLoop::cancelCount() {
    if (countCancelled_) {
        *countCancelled_ = true;
    }
}

} // namespace quillfen::app

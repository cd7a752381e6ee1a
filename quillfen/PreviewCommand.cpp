#include "quillfen/Commands.hpp"
#include "quillfen/HubSession.hpp"
#include "quillfen/ListenFormat.hpp"

#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenAutocomplete/EventPump.hpp"
#include "platform/Executors.hpp"
#include "QuillfenAutocomplete/ShellFolder.hpp"
#include "QuillfenAutocomplete/TextPresenter.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenPrompt/PromptService.hpp"
#include "platform/EventLoop.hpp"
#include "platform/Overloaded.hpp"

#include <csignal>
#include <fmt/format.h>
#include <unistd.h>

namespace quillfen::tool {

namespace {

std::string_view truth(bool value) { return value ? "true" : "false"; }

// The line preview prints for a message it sends to a shell; none for prompt values
// and theme changes.
std::optional<std::string> sentLine(const protocol::AppMessage& message, std::int32_t pid, bool showBuffer) {
    using protocol::AppMessage;
    const std::string head = fmt::format("[{}] -> ", pid);
    return std::visit(
        platform::Overloaded{
            [&](const protocol::PopupState& state) -> std::optional<std::string> {
                return head + fmt::format("popup visible={} enter={}", truth(state.visible), truth(state.routesEnter));
            },
            [&](const AppMessage::Replace& replace) -> std::optional<std::string> {
                return head + "replace left=" + shownText(replace.newLeft, showBuffer) +
                       " right=" + shownText(replace.newRight, showBuffer);
            },
            [&](const AppMessage::CaptureCompletions& capture) -> std::optional<std::string> {
                return head + fmt::format("shell completions id={} line={}", capture.id, shownText(capture.line, showBuffer));
            },
            [&](const AppMessage::Introduce&) -> std::optional<std::string> { return head + "introduce"; },
            [](const auto&) -> std::optional<std::string> { return std::nullopt; },
        },
        message.value());
}

} // namespace

int runPreview(const std::optional<std::string>& specs, ShowBuffer showBuffer, const ToolContext& context) {
    // Ctrl-C must reach the signal source, never the default action, in every thread.
    platform::EventLoop::blockSignals({SIGINT});
    auto engine = completionEngine(specs, context.paths);
    const hub::ChannelDirectory directory(context.paths);
    auto sessions = openSessionHub(directory, {});
    // Answers the shells' value requests; declared after the hub so it is gone first.
    prompt::PromptService promptValues{
        prompt::GitProbe{prompt::GitProbe::findExecutable(), 5, prompt::GitProbe::baseEnvironment(context.paths)},
        [&](const protocol::AppMessage& message, std::int32_t pid) { sessions->send(message, pid); }};
    context.out.write("previewing on " + directory.path + " (Ctrl-C to stop)\n");

    // This thread is the main actor; completions run on a worker.
    platform::EventLoop mainLoop;
    platform::EventLoopExecutor main(mainLoop);
    platform::QueueExecutor work("quillfen.complete");
    const bool showsBuffer = showBuffer == ShowBuffer::text;
    auto print = [&context](const std::string& line) { context.out.write(line + "\n"); };
    auto controller = autocomplete::AutocompleteController::make({
        .engine = engine,
        .ownerPID = static_cast<std::int32_t>(::getpid()),
        .workingDirectory = autocomplete::shellWorkingDirectory,
        .commandsWithoutPopup = [] { return std::set<std::string>{}; },
        .commandAliases = [] { return std::map<std::string, std::string>{}; },
        .completesCommandNames = [] { return true; },
        .usage = nullptr, // preview learns nothing
        .learning = [] { return completion::UsageLearning::runs; },
        .isEnabled = [] { return true; },
        .presenter = std::make_shared<autocomplete::TextPresenter>(print),
        .send =
            [&](const protocol::AppMessage& message, std::int32_t pid) {
                // Printed once the frame is in the shell's pipe, so that a reader of the
                // line knows the shell can read it.
                const bool sent = sessions->send(message, pid);
                if (auto line = sentLine(message, pid, showsBuffer)) {
                    print(*line);
                }
                return sent;
            },
        .main = main,
        .work = work,
    });
    mainLoop.watchSignals({SIGINT}, [&](int) {
        controller->dismissAll();
        sessions->stop(); // ends the stream, and with it the pump and the loop
    });
    {
        autocomplete::EventPump pump(
            sessions->events(), main,
            [&](const hub::HubEvent& event, std::function<void()> done) {
                if (const auto* message = event.get<hub::HubEvent::Message>()) {
                    if (const auto* key = message->message.get<protocol::ShellMessage::KeyPress>()) {
                        print(fmt::format("[{}] key {}", message->pid, protocol::wireWord(key->key)));
                    }
                }
                promptValues.handle(event);
                controller->handle(event, std::move(done));
            },
            [&] { mainLoop.stop(); });
        mainLoop.run();
    }
    if (auto failure = sessions->failure()) {
        throw hubFailure(*failure, directory);
    }
    return 0;
}

} // namespace quillfen::tool

#pragma once
#include "platform/Executor.hpp"
#include "QuillfenAutocomplete/GridAnchor.hpp"
#include "QuillfenAutocomplete/PopupPresenter.hpp"
#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenCompletion/ShellRequest.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "session-hub/HubEvent.hpp"
#include "shell-protocol/AppMessage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quillfen::completion {
class CommandNames;
class CompletionEngine;
} // namespace quillfen::completion

namespace quillfen::autocomplete {

// Turns the reports of live shells into popups, popup frames and line replacements.
//
// Every call, and every callback it is given, runs on the main executor; the tables
// are touched only there. A completion that can be answered from memory alone may be
// answered at once on the main executor (see Setup::inlineAnswers); any other runs on
// the work executor with copies of what it needs, and its outcome is accepted back on the main executor only while it is
// still the one pending request (a newer edit from any shell, a dismissal, a reset
// line or a detached shell makes it stale). At most one popup is shown across all shells.
//
// The owner hands every hub event to handle in the order the hub delivers them, and
// hands over the next one only when `done` of the previous one was called.
class AutocompleteController : public std::enable_shared_from_this<AutocompleteController> {
public:
    using Done = std::function<void()>;
    using Send = std::function<bool(const protocol::AppMessage& message, std::int32_t pid)>;

    // What the controller is built with. The settings closures are called each time the
    // value is needed, so a changed setting counts from the next edit.
    // Whether an edit whose answer needs nothing but memory (no file, folder, generator
    // or manual page) is answered on the main executor, without the work executor's
    // round trip. Everything else still goes to the work executor.
    enum class InlineAnswers { off, fromMemory };

    struct Setup {
        std::shared_ptr<const completion::CompletionEngine> engine;
        // Sent as the owner of every visible popup.
        std::int32_t ownerPID = 0;
        // A shell's folder when no prompt frame told it; may be called off the main actor.
        std::function<std::optional<std::string>(std::int32_t pid)> workingDirectory;
        std::function<std::set<std::string>()> commandsWithoutPopup;
        // Aliases the owner adds (alias to command); a shell's own alias wins.
        std::function<std::map<std::string, std::string>()> commandAliases;
        std::function<bool()> completesCommandNames;
        // Absent: nothing is learned and ranking uses no usage.
        std::shared_ptr<completion::UsageIndex> usage;
        std::function<completion::UsageLearning()> learning;
        std::function<bool()> isEnabled;
        std::shared_ptr<PopupPresenter> presenter;
        Send send;
        platform::Executor& main;
        platform::Executor& work;
        InlineAnswers inlineAnswers = InlineAnswers::off;
    };

    static std::shared_ptr<AutocompleteController> make(Setup setup);
    AutocompleteController(const AutocompleteController&) = delete;
    AutocompleteController& operator=(const AutocompleteController&) = delete;

    // The one entry for what the hub reports.
    void handle(const hub::HubEvent& event, Done done = {});
    // Completes the latest edit of the shell edited last again (values it depends on changed).
    void refresh(Done done = {});
    // Closes the popup, if any, and tells its shell.
    void dismiss();
    // Tells every shell whose popup is visible that it is hidden, drops the popup and
    // hides the presenter; for the owner's shutdown, before the hub stops.
    void dismissAll();

    // At most this many answered lines are kept per shell.
    static constexpr std::size_t maxCachedLines = 32;

private:
    struct Line {
        std::string left;
        std::string right;
    };
    struct LastEdit {
        std::uint64_t seq = 0;
        std::string left;
    };
    struct ShellMatches {
        std::vector<protocol::ShellCompletionItem> items;
        bool complete = false;
    };
    struct Question {
        std::string command;
        std::string line;
    };
    // Everything kept of one shell, by pid.
    struct Shell {
        std::optional<protocol::PopupState> state; // last sent, or what the shell reset itself to
        std::optional<Line> suppressed;
        std::optional<std::string> directory;
        std::optional<LastEdit> lastEdit;
        std::optional<GridAnchor> gridAnchor;
        // The latest edit's popup, which could not be placed before the shell reported
        // where its caret is: shown when the report comes.
        std::optional<completion::Completion> unplaced;
        bool capturing = false;
        std::optional<protocol::EditState> latest;
        std::map<std::string, ShellMatches> shellMatches;
        std::map<std::string, std::string> withoutShellCompletion; // command to executable
        std::map<std::uint64_t, Question> asked;
        std::optional<std::string> waiting;
        std::optional<protocol::ShellCommands> commands;
        std::optional<protocol::ShellNames> names;
        std::shared_ptr<const completion::CommandNames> commandNames;
        std::optional<std::string> finished;
    };
    struct Active {
        std::int32_t pid = 0;
        completion::Completion completion; // never without suggestions
        std::size_t selected = 0;
        std::uint64_t generation = 0;
        bool visible = false;
    };
    struct Pending {
        std::int32_t pid = 0;
        std::uint64_t id = 0;
    };
    // What one completion run found: the engine's answer, or a question for the shell.
    using Outcome = std::variant<std::optional<completion::Completion>, completion::ShellRequest>;
    struct Job;

    explicit AutocompleteController(Setup setup);

    void handleMessage(std::int32_t pid, const protocol::ShellMessage& message, Done done);
    void resetLine(std::int32_t pid);
    void forget(std::int32_t pid);

    // The road from an edit to a popup.
    void updateCompletion(std::int32_t pid, const protocol::EditState& edit, Done done);
    Job gather(std::int32_t pid, const protocol::EditState& edit);
    static Outcome runCompletion(const Job& job);
    // The outcome when memory alone gives it; nothing when a step would have to wait.
    static std::optional<Outcome> runFromMemory(const Job& job);
    void accept(std::uint64_t id, Outcome outcome, Done done);
    void present();
    PopupPresenter::Placed placedCallback(std::uint64_t generation);
    void popupPlaced(bool placed, std::uint64_t generation);
    PopupContent popupContent(const Active& active);
    void grid(std::int32_t pid, const protocol::GridReport& report);

    void closePopup(std::int32_t pid);
    void close(std::int32_t pid);
    void sendPopupState(protocol::PopupState state, std::int32_t pid);

    std::shared_ptr<const completion::CommandNames> resolveCommandNames(std::int32_t pid);
    std::map<std::string, std::string> aliasTable(const completion::CommandNames* names);

    // Keys, replacements and learning.
    void handleKey(protocol::Key key, std::uint64_t seq, std::int32_t pid);
    void moveSelection(protocol::Key key);
    void take(protocol::Key key, std::int32_t pid);
    void recordExecution(std::int32_t pid);

    // The shell's own completions.
    std::optional<completion::Completion> shellCompletion(const completion::ShellRequest& request, std::int32_t pid);
    void askShell(const completion::ShellRequest& request, std::int32_t pid);
    void receiveShellCompletions(const protocol::ShellCompletions& answer, std::int32_t pid, Done done);

    Setup setup_;
    std::map<std::int32_t, Shell> shells_;
    std::optional<Active> active_;
    std::uint64_t generation_ = 0;
    std::optional<Pending> pending_;
    std::uint64_t requests_ = 0;
    std::uint64_t lastRequestID_ = 0;
    std::optional<std::int32_t> lastEdited_;
};

} // namespace quillfen::autocomplete

#include "QuillfenAutocomplete/AutocompleteController.hpp"

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/MemoryOnly.hpp"
#include "platform/Overloaded.hpp"
#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <chrono>

namespace quillfen::autocomplete {

using completion::Completion;
using completion::ShellRequest;
using protocol::AppMessage;
using protocol::PopupState;
using protocol::ShellMessage;

namespace {

void finish(const AutocompleteController::Done& done) {
    if (done) {
        done();
    }
}

} // namespace

// Copies of everything one completion run needs; it touches no table.
struct AutocompleteController::Job {
    std::shared_ptr<const completion::CompletionEngine> engine;
    std::int32_t pid = 0;
    protocol::EditState edit;
    std::optional<std::string> directory;
    std::function<std::optional<std::string>(std::int32_t)> workingDirectory;
    std::set<std::string> withoutPopup;
    std::map<std::string, std::string> aliases;
    std::shared_ptr<const completion::CommandNames> names;
    bool capture = false;
    std::map<std::string, std::string> withoutShellCompletion;
    std::shared_ptr<completion::UsageIndex> ranking;
};

std::shared_ptr<AutocompleteController> AutocompleteController::make(Setup setup) {
    return std::shared_ptr<AutocompleteController>(new AutocompleteController(std::move(setup)));
}

AutocompleteController::AutocompleteController(Setup setup) : setup_(std::move(setup)) {}

// --- events ---------------------------------------------------------------------------

void AutocompleteController::handle(const hub::HubEvent& event, Done done) {
    if (const auto* attached = event.get<hub::HubEvent::Attached>()) {
        setup_.send(AppMessage::introduce(), attached->pid);
    } else if (const auto* message = event.get<hub::HubEvent::Message>()) {
        handleMessage(message->pid, message->message, std::move(done));
        return;
    } else if (const auto* detached = event.get<hub::HubEvent::Detached>()) {
        forget(detached->pid);
    }
    finish(done);
}

void AutocompleteController::handleMessage(std::int32_t pid, const ShellMessage& message, Done done) {
    Shell& shell = shells_[pid];
    std::visit(
        platform::Overloaded{
            [&](const protocol::Hello& hello) {
                shell.state = PopupState::hidden;
                shell.capturing = hello.features.contains(std::string(protocol::captureFeature));
            },
            [&](const ShellMessage::Prompt& prompt) {
                shell.finished.reset();
                shell.directory = prompt.cwd;
                resetLine(pid);
            },
            [&](const protocol::EditState& edit) {
                shell.lastEdit = LastEdit{edit.seq, edit.left};
                shell.unplaced.reset();
                shell.latest = edit;
                lastEdited_ = pid;
                updateCompletion(pid, edit, std::move(done));
            },
            [&](const ShellMessage::Finish& finishFrame) {
                if (!finishFrame.line.empty()) {
                    shell.finished = finishFrame.line;
                } else if (shell.latest) {
                    shell.finished = shell.latest->left + shell.latest->right;
                } else {
                    shell.finished.reset();
                }
                resetLine(pid);
            },
            [&](const ShellMessage::KeyPress& key) { handleKey(key.key, key.seq, pid); },
            [&](const protocol::GridReport& report) { grid(pid, report); },
            [&](const protocol::ValueRequest&) {},
            [&](const protocol::ShellCompletions& answer) { receiveShellCompletions(answer, pid, std::move(done)); },
            [&](const protocol::ShellCommands& commands) {
                shell.commands = commands;
                shell.commandNames.reset();
            },
            [&](const protocol::ShellNames& names) {
                shell.names = names;
                shell.commandNames.reset();
            },
            [&](const ShellMessage::Execute&) {
                recordExecution(pid);
                resetLine(pid);
            },
            [&](const ShellMessage::Stale&) {},
        },
        message.value());
    const auto kind = message.kind();
    if (kind != ShellMessage::Case::edit && kind != ShellMessage::Case::shellCompletions) {
        finish(done);
    }
}

// A line ended: the shell resets its own popup state, so no frame is sent.
void AutocompleteController::resetLine(std::int32_t pid) {
    Shell& shell = shells_[pid];
    shell.lastEdit.reset();
    shell.gridAnchor.reset();
    shell.unplaced.reset();
    shell.state = PopupState::hidden;
    shell.suppressed.reset();
    shell.latest.reset();
    shell.waiting.reset();
    shell.shellMatches.clear();
    shell.withoutShellCompletion.clear();
    shell.asked.clear();
    closePopup(pid);
}

// The shell is gone: nothing is sent to it.
void AutocompleteController::forget(std::int32_t pid) {
    shells_.erase(pid);
    if (lastEdited_ == pid) {
        lastEdited_.reset();
    }
    closePopup(pid);
}

void AutocompleteController::refresh(Done done) {
    if (lastEdited_) {
        if (auto found = shells_.find(*lastEdited_); found != shells_.end() && found->second.latest) {
            const protocol::EditState edit = *found->second.latest;
            updateCompletion(*lastEdited_, edit, std::move(done));
            return;
        }
    }
    finish(done);
}

void AutocompleteController::dismiss() {
    pending_.reset();
    for (auto& [pid, shell] : shells_) {
        shell.unplaced.reset();
    }
    if (active_) {
        close(active_->pid);
    }
}

void AutocompleteController::dismissAll() {
    pending_.reset();
    for (auto& [pid, shell] : shells_) {
        shell.unplaced.reset();
        if (shell.state && shell.state->visible) {
            setup_.send(AppMessage::popup(PopupState::hidden), pid);
            shell.state = PopupState::hidden;
        }
    }
    active_.reset();
    setup_.presenter->hide();
}

// --- from an edit to a popup ------------------------------------------------------------

void AutocompleteController::updateCompletion(std::int32_t pid, const protocol::EditState& edit, Done done) {
    if (!setup_.isEnabled()) {
        close(pid);
        return finish(done);
    }
    Shell& shell = shells_[pid];
    if (shell.suppressed) {
        if (shell.suppressed->left == edit.left && shell.suppressed->right == edit.right) {
            return finish(done);
        }
        shell.suppressed.reset();
    }
    if ((edit.context != "start" && edit.context != "cont") || edit.keymap == "vicmd") {
        close(pid);
        return finish(done);
    }
    const std::uint64_t id = ++requests_;
    pending_ = Pending{pid, id};
    auto job = std::make_shared<Job>(gather(pid, edit));
    if (setup_.inlineAnswers == InlineAnswers::fromMemory) {
        if (auto outcome = runFromMemory(*job)) {
            return accept(id, std::move(*outcome), std::move(done));
        }
    }
    std::weak_ptr<AutocompleteController> weak = weak_from_this();
    platform::Executor& main = setup_.main;
    setup_.work.post([job, weak, id, done = std::move(done), &main]() mutable {
        auto outcome = std::make_shared<Outcome>(runCompletion(*job));
        job.reset();
        main.post([weak, id, outcome, done = std::move(done)]() mutable {
            if (auto self = weak.lock()) {
                self->accept(id, std::move(*outcome), std::move(done));
            } else {
                finish(done);
            }
        });
    });
}

AutocompleteController::Job AutocompleteController::gather(std::int32_t pid, const protocol::EditState& edit) {
    const Shell& shell = shells_[pid];
    auto names = resolveCommandNames(pid);
    Job job{
        .engine = setup_.engine,
        .pid = pid,
        .edit = edit,
        .directory = shell.directory,
        .workingDirectory = setup_.workingDirectory,
        .withoutPopup = setup_.commandsWithoutPopup(),
        .aliases = aliasTable(names.get()),
        .names = setup_.completesCommandNames() ? names : nullptr,
        .capture = shell.capturing,
        .withoutShellCompletion = shell.withoutShellCompletion,
        .ranking = setup_.learning() == completion::UsageLearning::off ? nullptr : setup_.usage,
    };
    return job;
}

// On the work executor, or on the main actor inside MemoryOnly.
AutocompleteController::Outcome AutocompleteController::runCompletion(const Job& job) {
    const auto& engine = *job.engine;
    completion::CompletionRequest request{
        .left = job.edit.left,
        .right = job.edit.right,
        .workingFolder =
            [&job]() -> std::optional<std::string> {
                return job.directory ? job.directory : (job.workingDirectory ? job.workingDirectory(job.pid) : std::nullopt);
            },
        .reportedFolder = job.directory,
        .skipping = job.withoutPopup,
        .aliases = job.aliases,
        .commandNames = job.names.get(),
        .usage = job.ranking.get(),
        .usageDate = completion::UsageIndex::Clock::now(),
    };
    std::optional<Completion> first = engine.complete(request);
    const auto askable = [&](const std::optional<ShellRequest>& question) {
        return question && job.capture && !job.withoutShellCompletion.contains(question->command);
    };
    if (first) {
        if (first->asksShell && job.capture) {
            auto question =
                ShellRequest::make(job.edit.left, job.edit.right, job.withoutPopup, job.aliases, true, engine.store());
            if (askable(question)) {
                return *question;
            }
        }
        return first;
    }
    auto question = ShellRequest::make(job.edit.left, job.edit.right, job.withoutPopup, job.aliases, false, engine.store());
    if (!question) {
        return std::optional<Completion>();
    }
    if (askable(question)) {
        return *question;
    }
    // The shell has no completion for it: the engine may use the command's manual page.
    const auto executable = job.withoutShellCompletion.find(question->command);
    request.commandNames = nullptr;
    request.executablePath = executable != job.withoutShellCompletion.end() ? executable->second : std::string();
    return engine.complete(request);
}

std::optional<AutocompleteController::Outcome> AutocompleteController::runFromMemory(const Job& job) {
    completion::MemoryOnly scope;
    Outcome outcome = runCompletion(job);
    if (scope.refused()) {
        return std::nullopt;
    }
    return outcome;
}

void AutocompleteController::accept(std::uint64_t id, Outcome outcome, Done done) {
    if (!pending_ || pending_->id != id) {
        return finish(done); // stale
    }
    const std::int32_t pid = pending_->pid;
    pending_.reset();
    shells_[pid].waiting.reset();
    std::optional<Completion> completion = std::visit(
        platform::Overloaded{
            [](std::optional<Completion>& engineAnswer) { return std::move(engineAnswer); },
            [&](const ShellRequest& question) { return shellCompletion(question, pid); },
        },
        outcome);
    if (!completion || completion->suggestions.empty()) {
        close(pid);
        return finish(done);
    }
    if (active_ && active_->pid != pid) {
        close(active_->pid);
    }
    ++generation_;
    const bool visible = active_ && active_->pid == pid && active_->visible;
    active_ = Active{.pid = pid, .completion = std::move(*completion), .selected = 0, .generation = generation_, .visible = visible};
    present();
    finish(done);
}

void AutocompleteController::present() {
    setup_.presenter->show(popupContent(*active_), placedCallback(active_->generation));
}

PopupPresenter::Placed AutocompleteController::placedCallback(std::uint64_t generation) {
    return [weak = weak_from_this(), generation](bool placed) {
        if (auto self = weak.lock()) {
            self->popupPlaced(placed, generation);
        }
    };
}

void AutocompleteController::popupPlaced(bool placed, std::uint64_t generation) {
    if (!active_ || active_->generation != generation) {
        return; // superseded
    }
    const std::int32_t pid = active_->pid;
    PopupState state = PopupState::hidden;
    if (placed) {
        active_->visible = true;
        const auto& completion = active_->completion;
        const auto edit = completion.edit(completion.suggestions[active_->selected]);
        state = PopupState{.visible = true, .routesEnter = !edit.changesNothing(), .ownerPID = setup_.ownerPID};
    } else {
        // A terminal whose caret only the shell's grid report gives may answer after the
        // completion came: the popup waits for the report rather than being lost.
        std::optional<Completion> waiting;
        if (!popupContent(*active_).cursor) {
            waiting = std::move(active_->completion);
        }
        closePopup(pid);
        shells_[pid].unplaced = std::move(waiting);
    }
    sendPopupState(state, pid);
}

PopupContent AutocompleteController::popupContent(const Active& active) {
    const Shell& shell = shells_[active.pid];
    return PopupContent{
        .pid = active.pid,
        .suggestions = active.completion.suggestions,
        .selected = active.selected,
        .queryLength = platform::graphemeCount(active.completion.query),
        .cursor = shell.gridAnchor ? shell.gridAnchor->cursor(active.completion.left) : std::nullopt,
    };
}

void AutocompleteController::grid(std::int32_t pid, const protocol::GridReport& report) {
    Shell& shell = shells_[pid];
    if (!shell.lastEdit || shell.lastEdit->seq != report.seq) {
        return;
    }
    std::optional<PopupContent> before;
    if (active_) {
        before = popupContent(*active_);
    }
    shell.gridAnchor = GridAnchor{.report = report, .left = shell.lastEdit->left};
    // Also while a show is still being placed: it went out with the grid before this one.
    if (active_ && active_->pid == pid) {
        PopupContent after = popupContent(*active_);
        if (after != before) {
            setup_.presenter->show(after, placedCallback(active_->generation));
        }
    } else if (shell.unplaced && !active_ && !(pending_ && pending_->pid == pid)) {
        ++generation_;
        active_ = Active{.pid = pid, .completion = std::move(*shell.unplaced), .selected = 0, .generation = generation_};
        shell.unplaced.reset();
        present();
    }
}

// --- popup state ------------------------------------------------------------------------

void AutocompleteController::closePopup(std::int32_t pid) {
    if (pending_ && pending_->pid == pid) {
        pending_.reset();
    }
    if (active_ && active_->pid == pid) {
        active_.reset();
        setup_.presenter->hide();
    }
}

void AutocompleteController::close(std::int32_t pid) {
    closePopup(pid);
    sendPopupState(PopupState::hidden, pid);
}

void AutocompleteController::sendPopupState(PopupState state, std::int32_t pid) {
    if (!state.visible) {
        state = PopupState::hidden;
    }
    Shell& shell = shells_[pid];
    if (shell.state ? *shell.state == state : !state.visible) {
        return;
    }
    shell.state = state;
    setup_.send(AppMessage::popup(state), pid);
}

// --- command names ----------------------------------------------------------------------

std::shared_ptr<const completion::CommandNames> AutocompleteController::resolveCommandNames(std::int32_t pid) {
    Shell& shell = shells_[pid];
    if (shell.commandNames) {
        return shell.commandNames;
    }
    if (!shell.commands && !shell.names) {
        return nullptr;
    }
    std::optional<std::vector<protocol::ShellNames::Name>> names;
    if (shell.names) {
        names = shell.names->names;
    }
    shell.commandNames = std::make_shared<const completion::CommandNames>(shell.commands, names, setup_.engine->home());
    return shell.commandNames;
}

std::map<std::string, std::string> AutocompleteController::aliasTable(const completion::CommandNames* names) {
    std::map<std::string, std::string> aliases = setup_.commandAliases();
    if (names) {
        for (const auto& [alias, command] : names->aliases) {
            aliases[alias] = command;
        }
    }
    return aliases;
}

// --- keys, replacements and learning ----------------------------------------------------

void AutocompleteController::handleKey(protocol::Key key, std::uint64_t seq, std::int32_t pid) {
    Shell& shell = shells_[pid];
    // A key pressed on an older line than the last one reported is not meant for this popup.
    if (shell.lastEdit && seq < shell.lastEdit->seq) {
        return;
    }
    if (!active_ || active_->pid != pid || !active_->visible) {
        // Whatever the shell believes, it must stop routing keys here.
        shell.state = PopupState::hidden;
        setup_.send(AppMessage::popup(PopupState::hidden), pid);
        return;
    }
    switch (key) {
    case protocol::Key::up:
    case protocol::Key::down: moveSelection(key); return;
    case protocol::Key::esc:
        shell.suppressed = Line{active_->completion.left, active_->completion.right};
        close(pid);
        return;
    case protocol::Key::tab:
    case protocol::Key::enter: take(key, pid); return;
    }
}

void AutocompleteController::moveSelection(protocol::Key key) {
    const std::size_t last = active_->completion.suggestions.size() - 1;
    std::size_t& selected = active_->selected;
    selected = key == protocol::Key::up ? (selected == 0 ? 0 : selected - 1) : std::min(selected + 1, last);
    active_->generation = ++generation_;
    present();
}

void AutocompleteController::take(protocol::Key key, std::int32_t pid) {
    const completion::Suggestion suggestion = active_->completion.suggestions[active_->selected];
    const completion::Edit edit = active_->completion.edit(suggestion);
    if (key == protocol::Key::enter && edit.changesNothing()) {
        close(pid);
        return;
    }
    setup_.send(AppMessage::replace(edit.expectLeft, edit.expectRight, edit.newLeft, edit.newRight), pid);
    if (setup_.learning() == completion::UsageLearning::picks && suggestion.usageContext && setup_.usage) {
        setup_.usage->record({completion::Use{.context = *suggestion.usageContext, .name = suggestion.matchedName}},
                             completion::UsageIndex::Clock::now());
    }
    if (!edit.endsWord) {
        return; // a folder: the popup stays for what the shell reports next
    }
    shells_[pid].suppressed = Line{edit.newLeft, edit.newRight};
    close(pid);
}

void AutocompleteController::recordExecution(std::int32_t pid) {
    Shell& shell = shells_[pid];
    if (!shell.finished) {
        return;
    }
    const std::string line = std::move(*shell.finished);
    shell.finished.reset();
    if (!setup_.usage || setup_.learning() != completion::UsageLearning::runs) {
        return;
    }
    auto names = resolveCommandNames(pid);
    setup_.work.post([engine = setup_.engine, usage = setup_.usage, line, aliases = aliasTable(names.get()), names] {
        usage->record(engine->uses(line, aliases, names.get()), completion::UsageIndex::Clock::now());
    });
}

// --- the shell's own completions --------------------------------------------------------

std::optional<Completion> AutocompleteController::shellCompletion(const ShellRequest& request, std::int32_t pid) {
    const Shell& shell = shells_[pid];
    const auto limit = static_cast<std::size_t>(std::max(setup_.engine->maxSuggestions(), 0));
    const auto entry = shell.shellMatches.find(request.line);
    if (entry == shell.shellMatches.end()) {
        askShell(request, pid);
        return std::nullopt;
    }
    Completion ranked = request.suggestions(entry->second.items, false, limit);
    if (request.query.empty() || (!ranked.suggestions.empty() && entry->second.complete)) {
        return ranked;
    }
    // The answer was cut short or matched nothing: the whole left text may do better.
    const ShellRequest narrower = request.exactly();
    const auto exact = shell.shellMatches.find(narrower.line);
    if (exact != shell.shellMatches.end()) {
        return narrower.suggestions(exact->second.items, true, limit);
    }
    askShell(narrower, pid);
    return std::nullopt;
}

void AutocompleteController::askShell(const ShellRequest& request, std::int32_t pid) {
    Shell& shell = shells_[pid];
    shell.waiting = request.line;
    const bool outstanding = std::any_of(shell.asked.begin(), shell.asked.end(),
                                         [&](const auto& question) { return question.second.line == request.line; });
    if (outstanding) {
        return;
    }
    const std::uint64_t id = ++lastRequestID_;
    shell.asked[id] = Question{request.command, request.line};
    setup_.send(AppMessage::captureCompletions(id, request.command, request.line), pid);
}

void AutocompleteController::receiveShellCompletions(const protocol::ShellCompletions& answer, std::int32_t pid,
                                                     Done done) {
    Shell& shell = shells_[pid];
    const auto asked = shell.asked.find(answer.id);
    if (asked == shell.asked.end()) {
        return finish(done);
    }
    const Question question = std::move(asked->second);
    shell.asked.erase(asked);
    using Status = protocol::ShellCompletions::Status;
    switch (answer.status) {
    case Status::none: shell.withoutShellCompletion[question.command] = answer.executable; break;
    case Status::busy: return finish(done);
    case Status::complete:
    case Status::partial:
        if (shell.shellMatches.size() >= maxCachedLines) {
            shell.shellMatches.clear();
        }
        shell.shellMatches[question.line] = ShellMatches{answer.items, answer.status == Status::complete};
        break;
    }
    if (shell.waiting == question.line && shell.latest) {
        const protocol::EditState latest = *shell.latest;
        updateCompletion(pid, latest, std::move(done));
        return;
    }
    finish(done);
}

} // namespace quillfen::autocomplete

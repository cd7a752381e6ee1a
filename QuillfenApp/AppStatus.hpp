/*
 * Holds what the status views show about live completion and signals when a value changes. Each
 * setter passes its field and that field's own signal to assign(), which compares before it
 * stores, so a refresh that writes the same values again wakes no listener.
 */
#pragma once
#include "QuillfenCompletion/CommandCoverage.hpp"
#include "platform/ChangeSignal.hpp"

#include <optional>
#include <string>

namespace quillfen::app {

// The app's live counts and why live completion could not start. Main thread only;
// each field notifies only when a write changes it.
class AppStatus {
public:
    static constexpr std::string_view specsProblem = "Quillfen couldn't load its command suggestions. Install Quillfen again.";
    // AppDelegate::launch() compares the stored problem with this text to recognise a second copy,
    // so it has to be stored unaltered.
    static constexpr std::string_view runningProblem = "Another copy of Quillfen is running. Quit it, then open Quillfen again.";
    static constexpr std::string_view startProblem = "Quillfen couldn't start. Quit it and open it again.";

    int shells() const { return shells_; }
    const std::optional<int>& commands() const { return commands_; }
    const std::optional<completion::CommandCoverage>& coverage() const { return coverage_; }
    const std::optional<std::string>& problem() const { return problem_; }

    void setShells(int value) { assign(shells_, value, shellsChanged); }
    // None and 0 are different values here: going from none to 0 notifies.
    void setCommands(std::optional<int> value) { assign(commands_, value, commandsChanged); }
    void setCoverage(std::optional<completion::CommandCoverage> value) { assign(coverage_, value, coverageChanged); }
    void setProblem(std::optional<std::string> value) { assign(problem_, std::move(value), problemChanged); }

    platform::ChangeSignal<> shellsChanged;
    platform::ChangeSignal<> commandsChanged;
    platform::ChangeSignal<> coverageChanged;
    platform::ChangeSignal<> problemChanged;

private:
    template <class T>
    static void assign(T& field, T value, const platform::ChangeSignal<>& changed) {
        if (field == value) {
            return;
        }
        // Stored before the signal, so a listener that calls the getter reads the new value. With
        // 2 shells, setShells(2) returns above, while setShells(3) stores 3 and notifies once.
        field = std::move(value);
        changed.notify();
    }

    // Starts at 0, so a first setShells(0) notifies nobody.
    int shells_ = 0;
    std::optional<int> commands_;
    std::optional<completion::CommandCoverage> coverage_;
    std::optional<std::string> problem_;
};

} // namespace quillfen::app

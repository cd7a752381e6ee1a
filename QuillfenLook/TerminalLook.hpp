#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Clock.hpp"
#include "platform/DelayedTasks.hpp"
#include "QuillfenSettings/StoreLock.hpp"

namespace quillfen::look {

// The model behind the settings window's Terminal pages: the prompt design, the custom
// colour scheme and the tab-title design being edited, what is in use now, the lists the
// pages offer and the last failure of each area. It belongs to one thread (the app's
// main thread): every call, every change notification and every save runs there. Edits
// of the three designs are saved 0.25 s after the last one; the waiting happens on a
// serial queue of its own, the save itself is posted back to the model's thread.
class TerminalLook {
public:
    struct NativeChoice {
        settings::NativeTerminal terminal;
        // The terminal's own configuration file, the home folder written "~".
        std::string configPath;
        bool operator==(const NativeChoice&) const = default;
    };

    // Where the clicked part sits, so the look menu opens next to it.
    struct Anchor {
        enum class Kind { prompt, title, list };
        Kind kind = Kind::prompt;
        int line = 0; // prompt only

        static Anchor prompt(int line) { return {Kind::prompt, line}; }
        static Anchor title() { return {Kind::title, 0}; }
        static Anchor list() { return {Kind::list, 0}; }
        bool operator==(const Anchor& other) const {
            return kind == other.kind && (kind != Kind::prompt || line == other.line);
        }
    };

    // What the look menu edits.
    struct Target {
        enum class Kind { part, titlePart, titleBar, command, lists, window };
        Kind kind = Kind::titleBar;
        std::string id;  // part and titlePart
        Anchor at;       // part and titlePart
        int prompt = 0;  // command

        static Target part(std::string id, Anchor at) { return {Kind::part, std::move(id), at, 0}; }
        static Target titlePart(std::string id, Anchor at) { return {Kind::titlePart, std::move(id), at, 0}; }
        static Target titleBar() { return {Kind::titleBar, {}, {}, 0}; }
        static Target command(int prompt) { return {Kind::command, {}, {}, prompt}; }
        static Target lists() { return {Kind::lists, {}, {}, 0}; }
        static Target window() { return {Kind::window, {}, {}, 0}; }

        bool operator==(const Target& other) const;
        // The case first, then the payload in field order.
        std::size_t hash() const;
    };

    // The observable fields; `changed` names the one that changed.
    enum class Field {
        open,
        design,
        promptInUse,
        otherTheme,
        themeInUse,
        themes,
        promptError,
        colors,
        colorsInUse,
        syntaxColors,
        listColors,
        presets,
        nativeTerminals,
        chosenNative,
        colorError,
        title,
        titleError,
    };

    // How the model reaches the rest of the process; tests replace the clock, the
    // appearance and the terminal reload.
    struct Options {
        // Runs a task on the model's thread (the app's main thread).
        platform::DelayedTasks::Post post;
        std::shared_ptr<platform::Clock> clock = std::make_shared<platform::SteadyClock>();
        std::function<colors::ColorScheme::Appearance()> appearance = &colors::ColorScheme::currentAppearance;
        // Makes a terminal read its colours again.
        std::function<void(settings::NativeTerminal)> reloadNative;
        // Where the built-in themes and schemes come from.
        shell::ResourceBundle resources = shell::ResourceBundle::main();
    };

    static constexpr std::chrono::milliseconds saveDelay{250};

    // Builds the stores on the user's folders and loads everything.
    TerminalLook(const platform::UserPaths& paths, std::function<void()> notifyShells, Options options);
    ~TerminalLook();
    TerminalLook(const TerminalLook&) = delete;
    TerminalLook& operator=(const TerminalLook&) = delete;

    platform::ChangeSignal<Field> changed;

    // The scheme edited when none can be read.
    static const colors::ColorScheme& defaultColors();

    const std::optional<Target>& open() const { return open_; }
    const prompt::PromptDesign& design() const { return design_; }
    bool promptInUse() const { return promptInUse_; }
    const std::optional<std::string>& otherTheme() const { return otherTheme_; }
    const std::optional<std::string>& themeInUse() const { return themeInUse_; }
    const std::vector<std::pair<std::string, prompt::Theme>>& themes() const { return themes_; }
    const std::optional<std::string>& promptError() const { return promptError_; }
    const colors::ColorScheme& colors() const { return colors_; }
    bool colorsInUse() const { return colorsInUse_; }
    bool syntaxColors() const { return syntaxColors_; }
    bool listColors() const { return listColors_; }
    const std::vector<std::pair<std::string, colors::ColorScheme>>& presets() const { return presets_; }
    const std::vector<NativeChoice>& nativeTerminals() const { return nativeTerminals_; }
    const std::vector<settings::NativeTerminal>& chosenNative() const { return chosenNative_; }
    const std::optional<std::string>& colorError() const { return colorError_; }
    const shell::TabTitleDesign& title() const { return title_; }
    const std::optional<std::string>& titleError() const { return titleError_; }

    // Whole assignments and in-place edits; a real change of a design schedules its save.
    void setOpen(std::optional<Target> target);
    void setDesign(prompt::PromptDesign design);
    void editDesign(const std::function<void(prompt::PromptDesign&)>& edit);
    void setColors(colors::ColorScheme colors);
    void editColors(const std::function<void(colors::ColorScheme&)>& edit);
    void setTitle(shell::TabTitleDesign title);
    void editTitle(const std::function<void(shell::TabTitleDesign&)>& edit);

    // Reads everything again; designs with a save pending keep their edits.
    void reload();
    // Opens the menu on the target, or closes it when it is open there already.
    void toggle(const Target& target);
    // Closes the menu when it is open on the target.
    void close(const Target& target);

    // The operations of the pages. None throws: a failure goes to its area's text.
    void useCustomPrompt(bool on);
    void usePrompt(const std::string& id);
    void turnThemeOff();
    void resetDesign();
    void setColorsInUse(bool on);
    void setSyntaxColors(bool on);
    void setListColors(bool on);
    void setNativeColors(settings::NativeTerminal terminal, bool on);
    void usePreset(const std::string& id);

    // Whether a save of that design waits for its time.
    bool promptSavePending() const { return promptSave_.has_value(); }
    bool colorSavePending() const { return colorSave_.has_value(); }
    bool titleSavePending() const { return titleSave_.has_value(); }

private:
    enum class Slot { prompt, colors, title };
    settings::StoreLock storeLock(std::string_view name) const;
    using Ticket = std::uint64_t;

    template <class Value>
    bool assign(Value& field, Value value, Field which);
    // A design's assignment: a real change outside loading schedules its save.
    template <class Value>
    void assignDesign(Value& field, Value value, Field which, Slot slot);
    void assignFailure(std::optional<std::string>& field, std::optional<std::string> text, Field which);

    void load();
    void refreshTheme();
    void refreshColors();
    colors::ColorScheme colorsToEdit() const;

    void scheduleSave(Slot slot);
    std::optional<Ticket>& slot(Slot which);
    void runSave(Slot which);

    void savePrompt();
    void saveTitle();
    void commitColors(const std::string& failure);

    std::optional<Target> open_;
    prompt::PromptDesign design_;
    bool promptInUse_ = false;
    std::optional<std::string> otherTheme_;
    std::optional<std::string> themeInUse_;
    std::vector<std::pair<std::string, prompt::Theme>> themes_;
    std::optional<std::string> promptError_;
    colors::ColorScheme colors_;
    bool colorsInUse_ = false;
    bool syntaxColors_ = false;
    bool listColors_ = false;
    std::vector<std::pair<std::string, colors::ColorScheme>> presets_;
    std::vector<NativeChoice> nativeTerminals_;
    std::vector<settings::NativeTerminal> chosenNative_;
    std::optional<std::string> colorError_;
    shell::TabTitleDesign title_;
    std::optional<std::string> titleError_;

    std::function<void()> notifyShells_;
    platform::UserPaths paths_;
    Options options_;
    prompt::ThemeStore themeStore_;
    colors::ColorStore colorStore_;
    shell::TabTitleStore titleStore_;
    bool loading_ = false;
    std::optional<Ticket> promptSave_;
    std::optional<Ticket> colorSave_;
    std::optional<Ticket> titleSave_;
    Ticket lastTicket_ = 0;
    // Pending saves hold this weakly: they do nothing once the model is gone.
    std::shared_ptr<TerminalLook*> alive_;
    std::unique_ptr<platform::DelayedTasks> timer_;
};

} // namespace quillfen::look

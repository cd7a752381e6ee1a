/*
 * Holds the prompt, color and tab title designs under edit, together with what is in use, and
 * keeps both in step with the stores on disk. Nearly every field changes through assign, which
 * drops equal values and notifies listeners of real changes. A changed design also takes a save
 * ticket, and when the delay ends only the newest ticket of its slot writes. The switches for
 * colors skip the delay: they set their field and call commitColors, which writes and then reads
 * back what the store holds. Failures end up in one error text per area, which the next success
 * clears.
 */
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/StoreLock.hpp"

#include <algorithm>
#include <set>

#include "QuillfenColors/NativeColors.hpp"

namespace fs = std::filesystem;

namespace quillfen::look {

using settings::NativeTerminal;
using settings::StoreLock;
using settings::lockStore;

using colors::ColorScheme;
using colors::ColorSelection;
using colors::NativeColors;

namespace {

// Mixes a value into the seed so that order counts: the same values combined in another order
// generally give another result. Unsigned arithmetic wraps, so overflow is harmless.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

bool TerminalLook::Target::operator==(const Target& other) const {
    if (kind != other.kind) {
        return false;
    }
    // Only the payload that belongs to the kind is compared; for instance, two command targets
    // with the same prompt are equal whatever their id holds.
    switch (kind) {
    case Kind::part:
    case Kind::titlePart:
        return id == other.id && at == other.at;
    case Kind::command:
        return prompt == other.prompt;
    case Kind::titleBar:
    case Kind::lists:
    case Kind::window:
        break;
    }
    return true;
}

std::size_t TerminalLook::Target::hash() const {
    std::size_t seed = 0;
    combine(seed, static_cast<std::size_t>(kind));
    if (kind == Kind::part || kind == Kind::titlePart) {
        combine(seed, std::hash<std::string>{}(id));
        combine(seed, static_cast<std::size_t>(at.kind));
        if (at.kind == Anchor::Kind::prompt) {
            combine(seed, static_cast<std::size_t>(at.line));
        }
    } else if (kind == Kind::command) {
        combine(seed, static_cast<std::size_t>(prompt));
    }
    return seed;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const ColorScheme& TerminalLook::defaultColors() {
    static const ColorScheme scheme = [] {
        const char* ansi[] = {"#000000", "#CD3131", "#0DBC79", "#E5E510", "#2472C8", "#BC3FBC", "#11A8CD", "#E5E5E5",
                              "#666666", "#F14C4C", "#23D18B", "#F5F543", "#3B8EEA", "#D670D6", "#29B8DB", "#FFFFFF"};
        std::vector<colors::RGB> palette;
        for (const char* hex : ansi) {
            // The result is dereferenced unchecked, so every literal above has to be a well-formed
            // color.
            palette.push_back(*colors::RGB::fromHex(hex));
        }
        return ColorScheme::make("Custom", ColorScheme::Appearance::dark, colors::RGB{20, 20, 26},
                                 colors::RGB{216, 216, 222}, std::move(palette));
    }();
    return scheme;
}

// The stores and the timer read the members paths_ and options_, since the options parameter has
// been moved from by then. Those members must stay declared before the stores. alive_ and timer_
// are declared last, so they are the first to be destroyed.
TerminalLook::TerminalLook(const platform::UserPaths& paths, std::function<void()> notifyShells, Options options)
    : design_(prompt::PromptDesign::defaultDesign()),
      colors_(defaultColors()),
      title_(shell::TabTitleDesign::standard()),
      notifyShells_(std::move(notifyShells)),
      paths_(paths),
      options_(std::move(options)),
      themeStore_(paths_, options_.resources),
      colorStore_(paths_, options_.resources),
      titleStore_(paths_),
      alive_(std::make_shared<TerminalLook*>(this)),
      timer_(std::make_unique<platform::DelayedTasks>("dev.quillfen.terminal-look", options_.clock, options_.post)) {
    // The default captures a copy of the paths rather than this, so the function does not depend
    // on the model's lifetime.
    if (!options_.reloadNative) {
        options_.reloadNative = [paths = paths_](NativeTerminal terminal) {
            NativeColors(terminal, paths).reload();
        };
    }
    // Comes last because loading uses the stores. No listener can be connected yet, so these first
    // changes go unheard.
    reload();
}

TerminalLook::~TerminalLook() = default;

// The lock lasts as long as the returned object, so callers keep it in a local for the whole read
// and write.
StoreLock TerminalLook::storeLock(std::string_view name) const {
    return lockStore(paths_, name);
}

// Stores the value before notifying, so a listener that asks the model sees the new one. The
// result tells assignDesign whether there is anything to save.
template <class Value>
bool TerminalLook::assign(Value& field, Value value, Field which) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    changed.notify(which);
    return true;
}

// The fixed parameter type lets callers pass a plain string or nullopt, which template deduction
// in assign would reject. nullopt clears the failure.
void TerminalLook::assignFailure(std::optional<std::string>& field, std::optional<std::string> text, Field which) {
    assign(field, std::move(text), which);
}

// Assignments and edits.

void TerminalLook::setOpen(std::optional<Target> target) { assign(open_, std::move(target), Field::open); }

template <class Value>
void TerminalLook::assignDesign(Value& field, Value value, Field which, Slot slot) {
    // A design that load has just read is not scheduled, or every reload would write the same data
    // back to disk.
    if (assign(field, std::move(value), which) && !loading_) {
        scheduleSave(slot);
    }
}

namespace {

// An in-place edit made on a copy, so it counts as one change of the whole value.
template <class Value>
Value edited(const Value& value, const std::function<void(Value&)>& edit) {
    // If edit throws, the model's own value is untouched; if it changes nothing, the later
    // comparison finds equal values and neither notifies nor saves.
    Value copy = value;
    edit(copy);
    return copy;
}

} // namespace

void TerminalLook::setDesign(prompt::PromptDesign design) {
    assignDesign(design_, std::move(design), Field::design, Slot::prompt);
}

void TerminalLook::editDesign(const std::function<void(prompt::PromptDesign&)>& edit) {
    setDesign(edited(design_, edit));
}

void TerminalLook::setColors(ColorScheme colors) {
    assignDesign(colors_, std::move(colors), Field::colors, Slot::colors);
}

void TerminalLook::editColors(const std::function<void(ColorScheme&)>& edit) { setColors(edited(colors_, edit)); }

void TerminalLook::setTitle(shell::TabTitleDesign title) {
    assignDesign(title_, std::move(title), Field::title, Slot::title);
}

void TerminalLook::editTitle(const std::function<void(shell::TabTitleDesign&)>& edit) {
    setTitle(edited(title_, edit));
}

void TerminalLook::toggle(const Target& target) {
    // With the menu open on a, toggling b moves it to b, and toggling b again closes it. An empty
    // open_ equals no target, so a closed menu opens.
    setOpen(open_ == target ? std::nullopt : std::optional<Target>(target));
}

void TerminalLook::close(const Target& target) {
    if (open_ == target) {
        setOpen(std::nullopt);
    }
}

// Loading.

void TerminalLook::reload() {
    // Set around the whole load so that assignDesign takes the designs without scheduling saves.
    loading_ = true;
    load();
    loading_ = false;
}

void TerminalLook::load() {
    // A pending save means the edit in memory is newer than the file, so reading the file now
    // would lose it. The title and the colors are guarded the same way below.
    if (!promptSave_) {
        if (auto stored = themeStore_.loadDesign()) {
            setDesign(std::move(*stored));
        }
    }
    std::vector<std::pair<std::string, prompt::Theme>> themes;
    // Entries that are not built in, or that came without an item, are left out of the list the
    // page offers.
    for (auto& entry : themeStore_.entries()) {
        if (entry.builtIn && entry.item) {
            themes.emplace_back(entry.id, std::move(*entry.item));
        }
    }
    // Assigned directly, so listeners are told on every load even if the list is the same. It has
    // to precede refreshTheme, which searches themes_.
    themes_ = std::move(themes);
    changed.notify(Field::themes);
    refreshTheme();

    std::vector<std::pair<std::string, ColorScheme>> presets;
    for (auto& entry : colorStore_.entries()) {
        if (entry.builtIn && entry.item) {
            presets.emplace_back(entry.id, std::move(*entry.item));
        }
    }
    presets_ = std::move(presets);
    changed.notify(Field::presets);
    refreshColors();

    if (!titleSave_) {
        setTitle(titleStore_.load());
    }
    // Must follow the filling of presets_, because colorsToEdit may fall back to one of them.
    if (!colorSave_) {
        setColors(colorsToEdit());
    }
}

// The scheme in use for the appearance, else the saved custom one, else the preset
// for the appearance, else the default.
ColorScheme TerminalLook::colorsToEdit() const {
    const auto appearance = options_.appearance();
    if (auto selection = colorStore_.readSelection()) {
        try {
            // A selected scheme that cannot be loaded is not an error here: the search goes on
            // with the saved custom one.
            return colorStore_.load(selection->schemeName(appearance));
        } catch (const std::exception&) {
        }
    }
    try {
        return colorStore_.load(colors::ColorStore::customSchemeID);
    } catch (const std::exception&) {
    }
    const std::string preset = appearance == ColorScheme::Appearance::light ? "one-light" : "one-dark";
    for (const auto& [id, scheme] : presets_) {
        if (id == preset) {
            return scheme;
        }
    }
    return defaultColors();
}

// Derives three fields from one reading of the selection. No selection clears them all, and the
// custom theme sets only promptInUse_. Another theme fills otherTheme_, and also themeInUse_ when
// it is among the built-in ones.
void TerminalLook::refreshTheme() {
    const auto selection = themeStore_.readSelection();
    const bool custom = selection && selection->theme == prompt::ThemeStore::customThemeID;
    assign(promptInUse_, custom, Field::promptInUse);

    std::optional<std::string> other;
    if (selection && !custom) {
        try {
            other = themeStore_.load(selection->theme).name;
        } catch (const std::exception&) {
            // A theme that cannot be loaded is shown by its last path component:
            // "/themes/mine.json" becomes "mine.json".
            other = fs::path(selection->theme).filename().string();
        }
    }
    assign(otherTheme_, std::move(other), Field::otherTheme);

    std::optional<std::string> inUse;
    if (selection && std::any_of(themes_.begin(), themes_.end(),
                                 [&](const auto& pair) { return pair.first == selection->theme; })) {
        inUse = selection->theme;
    }
    assign(themeInUse_, std::move(inUse), Field::themeInUse);
}

void TerminalLook::refreshColors() {
    const auto selection = colorStore_.readSelection();
    assign(colorsInUse_, selection.has_value(), Field::colorsInUse);
    // Without a selection these three keep their values, so the choices made earlier are still
    // there when the colors are turned on again.
    if (selection) {
        assign(syntaxColors_, selection->syntax, Field::syntaxColors);
        assign(listColors_, selection->lists, Field::listColors);
        assign(chosenNative_, selection->native, Field::chosenNative);
    }
    std::vector<NativeChoice> choices;
    for (NativeTerminal terminal : colors::nativeterminal::allCases()) {
        const NativeColors native(terminal, paths_);
        const bool chosen = std::find(chosenNative_.begin(), chosenNative_.end(), terminal) != chosenNative_.end();
        // A chosen terminal stays listed even when it is not installed, so the choice can still be
        // taken back.
        if (!native.isInstalled() && !chosen) {
            continue;
        }
        choices.push_back({terminal, paths_.abbreviated(native.configFile().string())});
    }
    assign(nativeTerminals_, std::move(choices), Field::nativeTerminals);
}

// Debounced saves.

std::optional<TerminalLook::Ticket>& TerminalLook::slot(Slot which) {
    switch (which) {
    case Slot::prompt:
        return promptSave_;
    case Slot::colors:
        return colorSave_;
    case Slot::title:
        break;
    }
    return titleSave_;
}

// Numbers are shared by all slots and never reused. Edits at 0 and 100 ms take tickets 1 and 2:
// the task due at 250 ms finds 2 in the slot and does nothing, and the one due at 350 ms saves.
void TerminalLook::scheduleSave(Slot which) {
    // A newer ticket in the slot is how an older task learns it was cancelled.
    const Ticket ticket = ++lastTicket_;
    slot(which) = ticket;
    // The task holds only a weak pointer, since it may run after the model is gone. Locking it
    // does not keep the model itself alive; that works because the task and the destructor run on
    // the same thread.
    timer_->after(saveDelay, [alive = std::weak_ptr<TerminalLook*>(alive_), which, ticket] {
        auto model = alive.lock();
        if (!model) {
            return;
        }
        TerminalLook& look = **model;
        // An emptied slot matches no ticket, so a save already done by another path is not
        // repeated.
        if (look.slot(which) == ticket) {
            look.runSave(which);
        }
    });
}

void TerminalLook::runSave(Slot which) {
    switch (which) {
    case Slot::prompt:
        savePrompt();
        return;
    case Slot::colors:
        commitColors("Could not save the colors");
        return;
    case Slot::title:
        saveTitle();
        return;
    }
}

void TerminalLook::savePrompt() {
    // Cleared before writing, so a failed save does not count as pending and is not tried again by
    // itself; a reload may then read the stored design over the edit.
    promptSave_.reset();
    try {
        const auto lock = storeLock("theme");
        // The flag says whether to put the design in use as well; false only stores it.
        themeStore_.saveDesign(design_, false);
    } catch (const std::exception& error) {
        assignFailure(promptError_, "Could not save the prompt: " + std::string(error.what()), Field::promptError);
        return;
    }
    assignFailure(promptError_, std::nullopt, Field::promptError);
    // Shells are told only when they show this design; storing one that is not in use changes
    // nothing for them.
    if (promptInUse_) {
        notifyShells_();
    }
}

void TerminalLook::saveTitle() {
    titleSave_.reset();
    bool compiledChanged = false;
    try {
        compiledChanged = titleStore_.save(title_);
    } catch (const std::exception& error) {
        assignFailure(titleError_, "Could not save the tab title: " + std::string(error.what()), Field::titleError);
        return;
    }
    // The store reports whether its compiled form changed; if not, the shells have nothing new to
    // read.
    if (compiledChanged) {
        notifyShells_();
    }
    assignFailure(titleError_, std::nullopt, Field::titleError);
}

// Writes the state that the fields ask for, so callers assign their field first. In use, it
// applies the custom scheme with the current choices; not in use, it turns off a stored selection
// if there is one. In both cases the custom scheme itself is saved.
void TerminalLook::commitColors(const std::string& failure) {
    colorSave_.reset();
    std::optional<ColorSelection> earlier;
    std::optional<std::string> error;
    try {
        const auto lock = storeLock("colors");
        // Read before anything is written, because the terminals chosen until now are needed for
        // the reload below.
        earlier = colorStore_.readSelection();
        colorStore_.saveCustom(colors_);
        if (colorsInUse_) {
            const ColorSelection selection{.scheme = std::string(colors::ColorStore::customSchemeID),
                                           .light = std::nullopt,
                                           .native = chosenNative_,
                                           .lists = listColors_,
                                           .syntax = syntaxColors_};
            colorStore_.apply(selection, options_.appearance());
        } else if (earlier) {
            colorStore_.turnOff();
        }
    } catch (const std::exception& thrown) {
        // A failure does not return early: the steps before it may already have changed files, so
        // the refresh and the reloads still follow.
        error = failure + ": " + thrown.what();
    }
    assignFailure(colorError_, std::move(error), Field::colorError);
    // Replaces the requested state with the stored one. If turning the colors on failed and no
    // selection exists, colorsInUse_ falls back to false here.
    refreshColors();

    // Joins the terminals chosen before with those chosen now. If A and B were chosen and B is
    // switched off, B is still reloaded, so it drops the colors it had.
    std::set<NativeTerminal> reload;
    if (earlier) {
        notifyShells_();
        reload.insert(earlier->native.begin(), earlier->native.end());
    } else if (colorsInUse_) {
        notifyShells_();
    } else {
        // The colors were not in use before and are not now, so no shell or terminal is affected.
        return;
    }
    reload.insert(chosenNative_.begin(), chosenNative_.end());
    for (NativeTerminal terminal : colors::nativeterminal::allCases()) {
        if (reload.contains(terminal)) {
            options_.reloadNative(terminal);
        }
    }
}

// Prompt operations.

void TerminalLook::useCustomPrompt(bool on) {
    // The waiting save is dropped because saveDesign below writes the same design at once.
    promptSave_.reset();
    try {
        const auto lock = storeLock("theme");
        themeStore_.saveDesign(design_, on);
        // Turns the theme off only if the store says the custom one is in use, so another theme
        // chosen in the meantime stays.
        if (!on && themeStore_.customInUse()) {
            themeStore_.turnOff();
        }
        assignFailure(promptError_, std::nullopt, Field::promptError);
        notifyShells_();
    } catch (const std::exception& error) {
        assignFailure(promptError_,
                      std::string("Could not ") + (on ? "use" : "turn off") + " the prompt: " + error.what(),
                      Field::promptError);
    }
    // Runs after a failure too, so the fields show what the store really holds.
    refreshTheme();
}

void TerminalLook::usePrompt(const std::string& id) {
    if (promptSave_) {
        // The pending edit is written before the theme changes.
        promptSave_.reset();
        // Called before the lock below is taken, because savePrompt takes the same lock itself.
        savePrompt();
    }
    try {
        const auto lock = storeLock("theme");
        const auto selection = themeStore_.readSelection();
        // The glyph choice belongs to the selection, so it is carried over to the new theme;
        // without a selection it is automatic.
        const auto glyphs = selection ? selection->glyphs : prompt::GlyphChoice::automatic;
        themeStore_.set(id, glyphs);
        assignFailure(promptError_, std::nullopt, Field::promptError);
        notifyShells_();
    } catch (const std::exception& error) {
        assignFailure(promptError_, "Could not use that prompt: " + std::string(error.what()), Field::promptError);
    }
    refreshTheme();
}

// Turns off whichever theme is in use, unlike useCustomPrompt(false). A pending save of the design
// is left to run.
void TerminalLook::turnThemeOff() {
    try {
        const auto lock = storeLock("theme");
        themeStore_.turnOff();
        assignFailure(promptError_, std::nullopt, Field::promptError);
        notifyShells_();
    } catch (const std::exception& error) {
        assignFailure(promptError_, "Could not turn the theme off: " + std::string(error.what()), Field::promptError);
    }
    refreshTheme();
}

void TerminalLook::resetDesign() {
    // Closes the menu first, as its target may be a part that the default design does not have.
    setOpen(std::nullopt);
    setDesign(prompt::PromptDesign::defaultDesign());
}

// Colour operations.

void TerminalLook::setColorsInUse(bool on) {
    // Assigned first because commitColors reads the field to decide what to write.
    assign(colorsInUse_, on, Field::colorsInUse);
    commitColors(std::string("Could not ") + (on ? "use" : "turn off") + " the colors");
}

// While the colors are not in use, the flag is kept in memory only: commitColors then writes no
// selection, and refreshColors leaves the flag alone. setListColors works the same way.
void TerminalLook::setSyntaxColors(bool on) {
    assign(syntaxColors_, on, Field::syntaxColors);
    commitColors("Could not change the command line's colors");
}

void TerminalLook::setListColors(bool on) {
    assign(listColors_, on, Field::listColors);
    commitColors("Could not change the colors of file lists");
}

void TerminalLook::setNativeColors(NativeTerminal terminal, bool on) {
    auto chosen = chosenNative_;
    // Removing the terminal first keeps the list free of duplicates when it is switched on twice.
    // Switching on A in the list A, B gives B, A.
    std::erase(chosen, terminal);
    if (on) {
        chosen.push_back(terminal);
    }
    assign(chosenNative_, std::move(chosen), Field::chosenNative);
    commitColors("Could not update " + std::string(colors::nativeterminal::rawValue(terminal)) + "'s settings file");
}

// Copies the preset into the colors being edited, so it is saved after the usual delay like any
// edit. An unknown id is ignored.
void TerminalLook::usePreset(const std::string& id) {
    for (const auto& [presetID, scheme] : presets_) {
        if (presetID == id) {
            setColors(scheme);
            return;
        }
    }
}

} // namespace quillfen::look

/*
 * Turns a theme reference into installed prompt scripts and keeps the stored choice in step with
 * them. Selecting a theme makes the reference canonical, loads the theme, test-compiles it at each
 * glyph level and builds the scripts in memory before it touches the disk. A design takes a
 * detour: it is compiled to a theme, stored under the reserved custom name and then selected like
 * other themes. Reapplying a selection and installing a design both end in that same selection
 * step, so its order of work holds for them too.
 */
#include "QuillfenPrompt/ThemeStore.hpp"

#include "QuillfenShellScripts/PrivateFile.hpp"
#include "platform/Clock.hpp"
#include "platform/RegularFile.hpp"
#include "platform/PathChecks.hpp"

#include <algorithm>
#include <chrono>

namespace quillfen::prompt {

namespace fs = std::filesystem;

namespace {

// The name becomes a file name, so the allowed set has no dot, slash or space. The ranges are
// compared as plain bytes, without the locale: "é" is two bytes outside them and is refused.
bool isUserThemeName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The first 70 characters of a name for a message, never cutting a UTF-8 sequence.
std::string cutName(std::string_view name) {
    size_t count = 0, end = 0;
    while (end < name.size() && count < 70) {
        ++end;
        // Bytes of the form 10xxxxxx continue the character just begun and do not count. For 80
        // copies of the two-byte "é" the loop stops at 70 characters, with end at byte 140.
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            ++end;
        }
        ++count;
    }
    return std::string(name.substr(0, end));
}

} // namespace

void to_json(nlohmann::json& json, const ThemeSelection& selection) {
    json = {{"theme", selection.theme},
            {"glyphs", glyphchoice::rawValue(selection.glyphs)},
            {"transient", selection.transient},
            {"instant", selection.instant}};
}

void from_json(const nlohmann::json& json, ThemeSelection& selection) {
    selection.theme = json.at("theme").get<std::string>();
    auto glyphs = glyphchoice::fromRawValue(json.at("glyphs").get<std::string>());
    if (!glyphs) {
        // An unknown spelling fails the whole decode instead of falling back to a default. The
        // theme field has been assigned by then, so a caller that catches this must not use the
        // selection.
        throw std::invalid_argument("glyphs");
    }
    selection.glyphs = *glyphs;
    // The two flags may be absent and then read as off, but a present value that is not a boolean
    // still throws.
    selection.transient = json.contains("transient") ? json.at("transient").get<bool>() : false;
    selection.instant = json.contains("instant") ? json.at("instant").get<bool>() : false;
}

ThemeStore::Library::Kind ThemeStore::kind(shell::ResourceBundle bundle) {
    // The fields are filled by position, so their order must follow the declaration of Kind. The
    // two callbacks tie the generic library to themes: one parses the bytes of a file, the other
    // wraps a library message as a ThemeError, handed back as an exception pointer and not thrown
    // here.
    return Library::Kind{
        "theme",
        "quillfen theme list",
        "themes",
        "theme.json",
        std::move(bundle),
        "Themes",
        [](const std::string& bytes) { return Theme::parse(bytes); },
        [](const std::string& message) { return std::make_exception_ptr(ThemeError(message)); },
    };
}

// The library is rooted at the parent of the shell folder, while the compiled files go where the
// zsh installer puts its prompt file.
ThemeStore::ThemeStore(const platform::UserPaths& paths, shell::ResourceBundle bundle,
                       std::shared_ptr<const platform::Clock> clock)
    : library_(kind(std::move(bundle)), shell::ShellInstaller::zsh(paths).shellFolder().parent_path()),
      compiledFile_(shell::ShellInstaller::zsh(paths).promptFile()), rcInstaller_(shell::ShellInstaller::zsh(paths)),
      clock_(std::move(clock)) {}

// The order is a contract: compile and set pick files by index. 0 and 1 are the main files, 2 and
// 3 the plain ones, 4 and 5 the ASCII ones, with zsh before bash in each pair.
std::vector<fs::path> ThemeStore::promptFiles() const {
    const fs::path bashFile = compiledFile_.parent_path() / "prompt.bash";
    return {compiledFile_,
            bashFile,
            shell::ShellInstaller::plainVariant(compiledFile_),
            shell::ShellInstaller::plainVariant(bashFile),
            shell::ShellInstaller::asciiVariant(compiledFile_),
            shell::ShellInstaller::asciiVariant(bashFile)};
}

ThemeStore::CompiledFiles ThemeStore::compile(const Theme& theme, GlyphChoice glyphs, Transient transient) const {
    const auto files = promptFiles();
    // Only the automatic choice has no level of its own, and its main files are then compiled for
    // nerd glyphs.
    const GlyphLevel level = glyphchoice::level(glyphs).value_or(GlyphLevel::nerd);
    CompiledFiles compiled{{files[0], ThemeCompiler::zsh(theme, level, transient)},
                           {files[1], ThemeCompiler::bash(theme, level)}};
    // A fixed choice yields two files, the automatic one six. The bash compiler takes no transient
    // argument, so that flag changes the zsh files alone.
    if (glyphs == GlyphChoice::automatic) {
        compiled.emplace_back(files[2], ThemeCompiler::zsh(theme, GlyphLevel::unicode, transient));
        compiled.emplace_back(files[3], ThemeCompiler::bash(theme, GlyphLevel::unicode));
        compiled.emplace_back(files[4], ThemeCompiler::zsh(theme, GlyphLevel::ascii, transient));
        compiled.emplace_back(files[5], ThemeCompiler::bash(theme, GlyphLevel::ascii));
    }
    return compiled;
}

void ThemeStore::removeFiles(const std::vector<fs::path>& files) const {
    for (const auto& file : files) {
        // Paths with nothing there are skipped, so callers may pass the full list whatever was
        // written before.
        if (platform::existsNoFollow(file)) {
            shell::configlibrary::removeFile(file);
        }
    }
}

void ThemeStore::setInstantPrompt(bool on) const {
    if (rcInstaller_) {
        rcInstaller_->setInstantPrompt(on ? shell::ShellInstaller::InstantPrompt::on
                                          : shell::ShellInstaller::InstantPrompt::off,
                                       clock_->date());
    }
}

// The compiled text is thrown away; the calls matter for the exceptions they raise. Each level
// needs two zsh runs, since the transient line can fail on its own, and one bash run.
void ThemeStore::checkUsable(const Theme& theme) {
    for (GlyphLevel level : glyphlevel::allCases) {
        ThemeCompiler::zsh(theme, level, Transient::on);
        ThemeCompiler::zsh(theme, level, Transient::off);
        ThemeCompiler::bash(theme, level);
    }
}

Theme ThemeStore::loadUsable(std::string_view reference) const {
    Theme theme = library_.load(reference);
    checkUsable(theme);
    return theme;
}

std::vector<ThemeStore::Library::Entry> ThemeStore::entries() const {
    auto entries = library_.entries();
    for (auto& entry : entries) {
        // An entry without an item already failed in the library and keeps the problem found
        // there.
        if (!entry.item) {
            continue;
        }
        // A file that `set` cannot find by its id cannot be chosen from the list.
        if (auto problem = Library::nameProblem(library_.kind(), entry.id)) {
            entry.item.reset();
            entry.problem = std::move(problem);
            continue;
        }
        try {
            checkUsable(*entry.item);
        } catch (const std::exception& error) {
            // A failure is recorded on its own entry and the loop goes on, so one broken theme
            // does not hide the rest of the list.
            entry.item.reset();
            entry.problem = error.what();
        }
    }
    return entries;
}

Theme ThemeStore::set(std::string_view reference, GlyphChoice glyphs, std::optional<bool> transient,
                      std::optional<bool> instant) const {
    const std::string canonical = Library::canonicalReference(reference);
    Theme theme = loadUsable(canonical);
    const auto current = library_.readSelection();
    // A flag passed by the caller wins, then the stored one, then off. With transient stored as
    // true, passing nothing keeps it true and passing false turns it off.
    const bool transientOn = transient.value_or(current ? current->transient : false);
    const bool instantOn = instant.value_or(current ? current->instant : false);

    // Compiling comes before any file is removed or written, so a theme that fails here leaves the
    // installed prompt as it was.
    CompiledFiles compiled = compile(theme, glyphs, transientOn ? Transient::on : Transient::off);
    if (glyphs != GlyphChoice::automatic) {
        const auto files = promptFiles();
        // A fixed choice writes only the main pair, so variants left by an earlier automatic
        // choice would go on showing the old theme. Going from automatic to ascii removes these
        // four.
        removeFiles({files[2], files[3], files[4], files[5]});
    }
    library_.saveSelection(compiled, Selection{canonical, glyphs, transientOn, instantOn}, clock_->date());
    // Selecting a theme touches the startup file only when the installer reports itself installed;
    // turnOff and removeCompiled do not ask.
    if (rcInstaller_ && rcInstaller_->isInstalled()) {
        setInstantPrompt(instantOn);
    }
    return theme;
}

void ThemeStore::turnOff() const {
    library_.removeSelection(promptFiles(), clock_->date());
    setInstantPrompt(false);
}

void ThemeStore::removeCompiled() const {
    removeFiles(promptFiles());
    // The selection stays on disk, so a later reapply can rebuild the files from it.
    setInstantPrompt(false);
}

void ThemeStore::reapply() const {
    const auto selection = library_.readSelection();
    if (!selection) {
        return;
    }
    if (selection->theme == customThemeID) {
        if (const auto design = loadDesign()) {
            // The custom theme is rebuilt from its design first, so the stored theme matches what
            // the design compiles to now. Without a readable design the stored theme file is used
            // as it is.
            saveUserTheme(design->compile().theme, std::string(customThemeID));
        }
    }
    set(selection->theme, selection->glyphs);
}

bool ThemeStore::customInUse() const {
    const auto selection = library_.readSelection();
    return selection && selection->theme == customThemeID;
}

fs::path ThemeStore::designFile() const { return library_.configDirectory() / "prompt-design.json"; }

std::optional<PromptDesign> ThemeStore::loadDesign() const {
    const auto contents = platform::RegularFile::read(designFile(), designSizeLimit);
    if (!contents) {
        return std::nullopt;
    }
    try {
        // Only a ThemeError counts as a broken design; other exceptions, and those from reading
        // the file, reach the caller.
        return PromptDesign::parse(contents->data);
    } catch (const ThemeError&) {
        return std::nullopt;
    }
}

void ThemeStore::saveDesign(const PromptDesign& design, bool apply) const {
    // This must come first: it checks the theme and throws before writing, so a design that cannot
    // be used never replaces the stored one.
    saveUserTheme(design.compile().theme, std::string(customThemeID));
    shell::PrivateFile::writeJSON(design, designFile());
    const auto selection = library_.readSelection();
    // Without apply, the installed prompt is refreshed only if the custom theme is already
    // selected. When a selection exists its glyph choice is kept, even if it named another theme.
    if (!apply && (!selection || selection->theme != customThemeID)) {
        return;
    }
    set(customThemeID, selection ? selection->glyphs : GlyphChoice::automatic);
}

fs::path ThemeStore::saveUserTheme(const Theme& theme, const std::string& name) const {
    if (!isUserThemeName(name)) {
        throw ThemeError("a theme's file name is made of letters, digits, - and _ (at most 64): " + cutName(name));
    }
    // All checks run before the write at the end, so a refused theme leaves an existing file of
    // that name alone.
    checkUsable(theme);
    const std::string bytes = theme.jsonData();
    if (bytes.empty()) {
        throw ThemeError("the theme " + name + " could not be written as a theme document");
    }
    // What is stored must read back: a theme built in code can break the reader's limits.
    Theme::parse(bytes);
    return library_.writeUserItem(bytes, name);
}

std::string themeSummary(const ThemeStore& store) {
    const auto selection = store.readSelection();
    if (!selection) {
        // A selection that cannot be read reports its own problem, which keeps it apart from
        // having none.
        return store.selectionProblem().value_or("no theme in use");
    }
    std::string name = selection->theme;
    try {
        name = store.load(selection->theme).name;
    } catch (const std::exception&) {
        // A theme that no longer loads is shown by its reference.
    }
    std::string notes = "glyphs: " + std::string(glyphchoice::rawValue(selection->glyphs));
    if (selection->transient) {
        notes += ", transient";
    }
    if (selection->instant) {
        notes += ", first prompt early";
    }
    return "theme: " + name + " (" + notes + ")";
}

} // namespace quillfen::prompt

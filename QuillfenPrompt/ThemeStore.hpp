#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"
#include "QuillfenShellScripts/ConfigLibrary.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::prompt {

// The content of "theme.json".
struct ThemeSelection {
    std::string theme;  // a theme name, or an absolute file path
    GlyphChoice glyphs = GlyphChoice::automatic;
    bool transient = false;
    bool instant = false;
    bool operator==(const ThemeSelection&) const = default;
};

void to_json(nlohmann::json& json, const ThemeSelection& selection);
// Other keys are ignored; a missing theme or glyph choice does not decode.
void from_json(const nlohmann::json& json, ThemeSelection& selection);

// The one place that changes the user's prompt: finds built-in and user themes, keeps
// the choice in "theme.json", compiles the chosen theme into the shell folder and keeps
// the instant-prompt block of ".zshrc". Holds no state: every call reads its files.
// Errors are ThemeError and the file system's errors, passed on as they are.
class ThemeStore : public shell::ConfigLibraryStore<ThemeStore, Theme, ThemeSelection> {
public:
    using Selection = ThemeSelection;
    using Library = shell::ConfigLibrary<Theme, Selection>;
    using CompiledFiles = std::vector<std::pair<std::filesystem::path, std::string>>;

    static constexpr std::string_view customThemeID = "custom";
    static constexpr std::int64_t designSizeLimit = 262'144;

    static Library::Kind kind(shell::ResourceBundle bundle = shell::ResourceBundle::main());

    // The clock dates the backups of ".zshrc".
    explicit ThemeStore(const platform::UserPaths& paths,
                        shell::ResourceBundle bundle = shell::ResourceBundle::main(),
                        std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());

    const Library& library() const { return library_; }
    const std::filesystem::path& compiledFile() const { return compiledFile_; }
    // prompt.zsh, prompt.bash, prompt.plain.zsh, prompt.plain.bash, prompt.ascii.zsh, prompt.ascii.bash.
    std::vector<std::filesystem::path> promptFiles() const;

    // The library's entries, with a theme that `set` would refuse shown as unusable with
    // the reason `set` gives.
    std::vector<Library::Entry> entries() const;
    // A theme as `set` takes it: loaded, and compiling at every glyph level.
    Theme loadUsable(std::string_view reference) const;
    // Throws the ThemeError of a theme that does not compile at some glyph level, with or
    // without its transient line.
    static void checkUsable(const Theme& theme);

    // Selects and installs a theme; a flag not given keeps the stored one (off without a
    // selection). Returns the theme.
    Theme set(std::string_view reference, GlyphChoice glyphs, std::optional<bool> transient = std::nullopt,
              std::optional<bool> instant = std::nullopt) const;
    // Removes the selection, the compiled files and the instant block.
    void turnOff() const;
    // Removes the compiled files and the instant block; keeps the selection.
    void removeCompiled() const;
    // Compiles again what the selection names; nothing without one.
    void reapply() const;
    bool customInUse() const;
    // The design of "prompt-design.json"; nothing when it is missing, too large or broken.
    std::optional<PromptDesign> loadDesign() const;
    // Stores the design's theme as "custom" and the design itself; installs "custom" when
    // asked to or when it is the theme in use. A design whose theme would not compile or
    // read back fails with that message, nothing written.
    void saveDesign(const PromptDesign& design, bool apply) const;
    std::filesystem::path designFile() const;
    // Stores a theme that compiles as the user theme <name>.json; returns its file.
    std::filesystem::path saveUserTheme(const Theme& theme, const std::string& name) const;

    // The prompt files of a theme for a glyph choice, in writing order: the zsh and bash
    // files at the choice's level, and for auto their plain twins at unicode and their
    // letters-only twins at ascii.
    CompiledFiles compile(const Theme& theme, GlyphChoice glyphs, Transient transient) const;

private:
    void setInstantPrompt(bool on) const;
    void removeFiles(const std::vector<std::filesystem::path>& files) const;

    Library library_;
    std::filesystem::path compiledFile_;
    std::optional<shell::ShellInstaller> rcInstaller_;
    std::shared_ptr<const platform::Clock> clock_;
};

// One line on the theme in use: "theme: <name> (glyphs: <choice>[, transient][, first
// prompt early])", or "no theme in use". Never fails.
std::string themeSummary(const ThemeStore& store);

} // namespace quillfen::prompt

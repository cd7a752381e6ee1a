#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenShellScripts/ConfigLibrary.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::colors {

// The user's colour choice, the content of colors.json.
struct ColorSelection {
    std::string scheme = {};
    std::optional<std::string> light = std::nullopt;
    std::vector<NativeTerminal> native = {};
    bool lists = false;
    bool syntax = false;

    // The light scheme while the desktop is light and one is set, else the main one.
    const std::string& schemeName(ColorScheme::Appearance appearance) const;
    // Whether the terminal is named in native.
    bool hasNative(NativeTerminal terminal) const;
    bool operator==(const ColorSelection&) const = default;
};

// Throws on a document that is not the selection (a missing "scheme", a wrong type, a
// terminal other than the four); other keys are ignored and null counts as missing.
void from_json(const nlohmann::json& json, ColorSelection& selection);
void to_json(nlohmann::json& json, const ColorSelection& selection);

// Keeps the colour choice and carries it out: the native terminals' set-up, colors.zsh
// and colors.json. No state beyond its fields; every call reads the files afresh.
class ColorStore : public shell::ConfigLibraryStore<ColorStore, ColorScheme, ColorSelection> {
public:
    using Selection = ColorSelection;
    using Library = shell::ConfigLibrary<ColorScheme, ColorSelection>;

    static constexpr std::string_view customSchemeID = "custom";

    // The clock dates the terminals' backups and stamps the shells' reload generation.
    explicit ColorStore(const platform::UserPaths& paths,
                        shell::ResourceBundle bundle = shell::ResourceBundle::main(),
                        std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());

    static Library::Kind kind(shell::ResourceBundle bundle = shell::ResourceBundle::main());

    const Library& library() const { return library_; }
    const std::filesystem::path& compiledFile() const { return compiledFile_; }

    struct Applied {
        ColorScheme scheme;            // the scheme in use for the appearance
        std::vector<std::string> lines; // one per native terminal of the selection
    };
    // Writes the native terminals' set-up (or takes it out of those not selected), then
    // colors.zsh and colors.json. A scheme that does not load changes nothing.
    Applied apply(const Selection& selection, ColorScheme::Appearance appearance) const;
    // Takes every native set-up out, then deletes colors.json and colors.zsh.
    void turnOff() const;
    // Saves the scheme made in Settings as the user scheme "custom"; returns it as saved.
    ColorScheme saveCustom(const ColorScheme& scheme) const;

private:
    platform::UserPaths paths_;
    Library library_;
    std::filesystem::path compiledFile_;
    std::shared_ptr<const platform::Clock> clock_;
};

} // namespace quillfen::colors

#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Release.hpp"

// The hidden `font` command: Nerd Fonts listed, installed into the user's fonts folder
// and removed again.
namespace quillfen::runtimes::fonts {

namespace fs = std::filesystem;

inline constexpr std::string_view kDefaultFont = "NerdFontsSymbolsOnly";

// One installable font of a release: the asset name without ".tar.xz" and its size.
struct FontArchive {
    std::string name;
    uint64_t size = 0;
    bool operator==(const FontArchive&) const = default;
};

// One candidate font file of an unpacked archive.
struct Face {
    fs::path path;
    std::string file_name;
};

void list(const platform::UserPaths& paths, const platform::Clock& clock, bool refresh, ProgressReporter& reporter);
void install(const platform::UserPaths& paths, const platform::Clock& clock, const std::string& name,
             ProgressReporter& reporter);
void listInstalled(const platform::UserPaths& paths, ProgressReporter& reporter);
void uninstall(const platform::UserPaths& paths, const std::string& name, ProgressReporter& reporter);

// 1-100 bytes of letters, digits, '-', '.', '_'; no leading '.', no "..".
bool isFontName(std::string_view name);

// Steps of lazy sequences: each takes from the front of rest until one passes.
std::optional<FontArchive> nextFontArchive(std::span<const GhAsset>& rest, const GhRelease& release);
std::optional<Face> nextFontFile(std::span<const fs::path>& rest);

// Regular files below folder, depth first in listing order; links are not followed.
void collectFiles(const fs::path& folder, std::vector<fs::path>& out);
// The faces to install: the Mono faces when there are any, else the plain Nerd Font faces.
std::vector<fs::path> pickFaces(const fs::path& unpacked);

} // namespace quillfen::runtimes::fonts

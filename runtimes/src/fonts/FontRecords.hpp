#pragma once
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Release.hpp"
#include "runtimes/src/Store.hpp"

namespace quillfen::runtimes {

class HttpClient;

// The exclusive flock on fonts.lock, held until dropped.
using FontsLock = ToolLock;

namespace fonts {

namespace fs = std::filesystem;

// One installed font: the release it came from and the files placed for it, in the
// order they were written.
struct Entry {
    std::string release;
    std::vector<fs::path> files;
    bool operator==(const Entry&) const = default;
};

// fonts.json: font name -> entry, in byte order of the names.
using InstalledFonts = std::map<std::string, Entry>;

inline constexpr std::string_view kRepoOwner = "ryanoasis";
inline constexpr std::string_view kRepoName = "nerd-fonts";

// <XDG data>/quillfen/fonts.json; QUILLFEN_RUNTIMES does not move it.
fs::path fontsJsonPath(const platform::UserPaths& paths);
// QUILLFEN_FONTS_DIR, else the user's fontconfig folder <XDG data>/fonts (not canonicalised).
fs::path fontsDir(const platform::UserPaths& paths);
// The release cache <cache>/quillfen/runtimes/fonts/release.json.
fs::path releaseCachePath(const platform::UserPaths& paths);
// "<github>/ryanoasis/nerd-fonts/releases/download".
std::string downloadBase();

InstalledFonts readInstalled(const fs::path& path);
// Throws "reading <path>" around the parser's error.
InstalledFonts parseInstalled(std::string_view text);
// The record's text: two-space indent, "release" before "files", no final newline.
std::string serializeInstalled(const InstalledFonts& fonts);
void writeInstalled(const fs::path& path, const InstalledFonts& fonts);

// Takes fonts.lock beside the record, waiting (with a line on stderr) while another holds it.
FontsLock lock(const fs::path& recordPath);

// Places the faces into the fonts folder under the collision rules and updates the
// record in memory; gives the paths written.
std::vector<fs::path> copyFaces(InstalledFonts& record, const std::string& name, const std::string& release,
                                 const std::vector<fs::path>& faces, const fs::path& fontsDir);

// Whether a recorded path is one this program may remove: an entry directly inside the
// canonical fonts folder. A changed record must never make it delete elsewhere.
bool isRemovable(const fs::path& recorded, const fs::path& canonicalFontsDir);
// The folder resolved when it exists, else the configured path made absolute.
fs::path resolvedFontsDir(const fs::path& fontsDir);
// Removes a recorded font file; one already gone is no error. Throws "removing <path>".
void removeFontFile(const fs::path& path);

// The latest Nerd Fonts release, from a cache under an hour old unless refresh is asked.
GhRelease fetchLatestRelease(const HttpClient& client, const fs::path& cachePath, bool refresh, uint64_t now);
// Reads the cache: the release when the file is a CachedRelease under an hour old; none otherwise.
std::optional<GhRelease> cachedRelease(const fs::path& cachePath, uint64_t now);

// Tells fontconfig about the changed folder so that programs see the fonts at once.
void registerFolder(const fs::path& fontsDir);

// One compact JSON line on stdout, keys in byte order.
void printJson(const nlohmann::json& value);

Error removingError(int errnum, const fs::path& path);

} // namespace fonts
} // namespace quillfen::runtimes

#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Stateless rules over the installed font families: which are Nerd Fonts, which suit a
// terminal, how a Mono variant is named, and which Nerd Font a text font turns into.
// Installed fonts are asked of the system's font manager (fontconfig and FreeType).
namespace quillfen::icons::NerdFonts {

// The installed families that are usable Nerd Fonts, Mono variants first.
std::vector<std::string> installedFamilies();
// One family per design from installedFamilies(), for a terminal.
std::vector<std::string> terminalFamilies();
// One monospaced family per design, the Mono variant preferred, sorted by lower-case form.
std::vector<std::string> terminalFamilies(const std::vector<std::string>& families);
// The families of the fonts in the files (registered for this process first), each once.
std::vector<std::string> families(const std::vector<std::filesystem::path>& files);

// "X Nerd Font Mono" -> "X Nerd Font", "X NFM" -> "X NF"; others unchanged.
std::string baseFamily(std::string_view family);
bool hasNerdName(std::string_view family);
// The family is installed as itself and has the two symbols every Nerd Font carries.
bool isUsableFamily(std::string_view family);
bool isMonoVariant(std::string_view family);
bool monoFirstOrder(std::string_view a, std::string_view b);
// Lower case, letters and numbers only: "JetBrains Mono" -> "jetbrainsmono".
std::string matchKey(std::string_view text);

std::optional<std::string> preferredFamily(const std::vector<std::string>& families,
                                           std::optional<std::string_view> preferred);
std::optional<std::string> nerdFamily(std::string_view textFont, const std::vector<std::string>& families);
std::optional<std::string> firstMonoFamily(const std::vector<std::string>& families);
std::optional<std::string> releaseFont(std::string_view textFont, const std::vector<std::string>& names);

// The PostScript name of the family's 12-point font (a substitute's when it is not installed).
std::string postScriptName(std::string_view family);
// The family of the installed font with exactly this PostScript name.
std::optional<std::string> family(std::string_view postScriptName);

// Text in lower case for the current locale.
std::string lowercased(std::string_view text);

} // namespace quillfen::icons::NerdFonts

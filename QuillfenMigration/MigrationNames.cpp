// The names other version managers give their versions, read from their folders and
// alias files.
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenMigration/VersionRules.hpp"
#include "QuillfenShellScripts/UserFile.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::MigrationNames {

using Finders::isDigit;
using Finders::isDirectory;
using Finders::isLetter;
using Finders::isLink;
using Finders::sortedByVersion;
using MigrationText::isSpace;
using MigrationText::lowerAscii;

// Only lines of zero length are dropped. A line of spaces is kept, so callers still have to deal
// with blank text.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : MigrationText::allLines(text)) {
        if (!line.empty()) {
            out.emplace_back(line);
        }
    }
    return out;
}

// A folder that is missing or cannot be opened gives an empty list, so callers need no check of
// their own first. The names come in whatever order the file system hands them out; a caller that
// depends on order has to sort. If reading fails partway, the entries gathered so far are
// returned.
std::vector<Entry> entries(const fs::path& folder) {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            continue;
        }
        out.push_back({name, isLink(it->path()), isDirectory(it->path())});
    }
    return out;
}

// A link can count as a folder too, so both flags are looked at: with includingLinks false, an
// entry that is itself a link is left out even when it leads to a folder.
std::vector<std::string> folderNames(const fs::path& folder, bool includingLinks) {
    std::vector<std::string> out;
    for (const auto& e : entries(folder)) {
        if (e.isDirectory && (!e.isLink || includingLinks)) {
            out.push_back(e.name);
        }
    }
    return out;
}

// Takes the first word of the first non-empty line: a file holding "3.12.1 3.11.4" gives "3.12.1".
// Nothing is returned for a file that cannot be read or has no lines, nor when that first line
// holds only blanks, even if later lines have words.
std::optional<std::string> firstWord(const fs::path& file) {
    fs::path real = shell::resolveLinks(file);
    struct stat st {};
    // The type is checked before the text is read, so that a folder or a pipe at this path is
    // turned down here instead of being opened.
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    auto text = shell::UserFile(real).text();
    if (!text) {
        return std::nullopt;
    }
    auto all = lines(*text);
    if (all.empty()) {
        return std::nullopt;
    }
    const std::string& line = all.front();
    size_t start = 0;
    while (start < line.size() && isSpace(line[start])) {
        ++start;
    }
    size_t end = start;
    while (end < line.size() && !isSpace(line[end])) {
        ++end;
    }
    if (end == start) {
        return std::nullopt;
    }
    return line.substr(start, end - start);
}

// Reads digits, then any number of dot-and-digits groups, then at most one plus-and-digits group,
// and ignores what follows. "3.12.1-rc1" gives "3.12.1" and "17.0.9+9.1" gives "17.0.9+9". Text
// that does not begin with a digit gives nothing, so prefixes have to be stripped beforehand.
std::optional<std::string> leadingVersion(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && isDigit(rest[i])) {
        ++i;
    }
    if (i == 0) {
        return std::nullopt;
    }
    // A dot is taken only when a digit follows it, so "21." and "21.x" both end as "21" and the
    // result has no trailing dot.
    while (i + 1 < rest.size() && rest[i] == '.' && isDigit(rest[i + 1])) {
        ++i;
        while (i < rest.size() && isDigit(rest[i])) {
            ++i;
        }
    }
    if (i + 1 < rest.size() && rest[i] == '+' && isDigit(rest[i + 1])) {
        ++i;
        while (i < rest.size() && isDigit(rest[i])) {
            ++i;
        }
    }
    return std::string(rest.substr(0, i));
}

// No note means the folder already holds the kind of build that Quillfen installs; collect relies
// on this to prefer such a folder. A code that is in neither table is shown as it was written, not
// in lower case.
std::optional<std::string> javaVendorNote(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> vendors{
        {"zulu", "Zulu"},           {"amzn", "Corretto"},       {"corretto", "Corretto"},
        {"librca", "Liberica"},     {"liberica", "Liberica"},   {"nik", "Liberica NIK"},
        {"graal", "GraalVM"},       {"graalce", "GraalVM CE"},  {"graalvm", "GraalVM"},
        {"oracle", "Oracle"},       {"ms", "Microsoft"},        {"microsoft", "Microsoft"},
        {"sapmchn", "SapMachine"},  {"sapmachine", "SapMachine"}, {"sem", "Semeru"},
        {"semeru", "Semeru"},       {"kona", "Kona"},           {"dragonwell", "Dragonwell"},
        {"jbr", "JetBrains Runtime"}, {"open", "OpenJDK"},      {"mandrel", "Mandrel"},
        {"trava", "Trava"}};
    static const std::set<std::string, std::less<>> temurin{"tem", "temurin", "openjdk", "jdk", "adoptopenjdk", "adopt"};
    std::string copy = lowerAscii(code);
    // A trailing "64" is cut before the lookup, so "zulu64" is found as "zulu".
    if (copy.ends_with("64")) {
        copy.resize(copy.size() - 2);
    }
    if (temurin.contains(copy)) {
        return std::nullopt;
    }
    auto it = vendors.find(copy);
    std::string label = it != vendors.end() ? it->second : std::string(code);
    return label + " build; Quillfen installs Temurin";
}

// Expects versions in ascending order, as collect sorts them: each pass walks from the back, so
// the highest match wins. The passes go from strict to loose: the whole folder name, then the
// start of a folder name, then the request with "v" or "ruby-" taken off the alias. With folders
// v18.19.0, v20.10.0 and v20.11.1, the alias "20" fails the first two passes and matches the
// request 20.11.1 in the third, giving index 2.
std::optional<size_t> defaultIndex(std::string_view alias, const std::vector<LegacyVersion>& versions) {
    if (versions.empty()) {
        return std::nullopt;
    }
    if (alias == "latest" || alias == "node" || alias == "stable") {
        return versions.size() - 1;
    }
    for (size_t i = versions.size(); i-- > 0;) {
        if (versions[i].name == alias) {
            return i;
        }
    }
    for (size_t i = versions.size(); i-- > 0;) {
        const std::string& name = versions[i].name;
        // The character after the match must end a version part, so "3.1" finds "3.1.4" but not
        // "3.12.0".
        if (name.size() > alias.size() && name.starts_with(alias) &&
            (name[alias.size()] == '.' || name[alias.size()] == '+')) {
            return i;
        }
    }
    std::string_view shortened = alias;
    if (shortened.starts_with("v")) {
        shortened.remove_prefix(1);
    } else if (shortened.starts_with("ruby-")) {
        shortened.remove_prefix(5);
    }
    for (size_t i = versions.size(); i-- > 0;) {
        const std::string& request = versions[i].request;
        if (request == shortened ||
            (request.size() > shortened.size() && request.starts_with(shortened) && request[shortened.size()] == '.')) {
            return i;
        }
    }
    return std::nullopt;
}

// Returns either no group or exactly one. Pyenv's finder counts on that when it takes the first
// group alone.
std::vector<ForeignTool> otherBuilds(std::string_view tool, std::vector<std::string> names) {
    if (names.empty()) {
        return {};
    }
    return {ForeignTool{std::string(tool) + " (other builds)", sortedByVersion(std::move(names))}};
}

// Strips what the tool's managers put around the number, then reads the number itself. A folder
// with no usable number gives nothing, and collect then lists it among the other builds. The name
// stays the complete folder name because install paths are built from it, while request holds only
// the number.
std::optional<LegacyVersion> versionOfFolder(std::string_view folder, std::string_view tool) {
    std::string_view rest = folder;
    std::optional<std::string_view> vendor;
    if (tool == "java") {
        if (!rest.empty() && isDigit(rest[0])) {
            // A name that starts with a digit has its vendor after the last dash: "17.0.9-tem"
            // splits into "17.0.9" and "tem".
            size_t dash = rest.rfind('-');
            if (dash != std::string_view::npos) {
                vendor = rest.substr(dash + 1);
                rest = rest.substr(0, dash);
            }
        } else if (!rest.empty() && isLetter(rest[0])) {
            // A name that starts with a letter has its vendor before the first dash: "zulu-17.0.9"
            // splits into "zulu" and "17.0.9". With "zulu-jre-17.0.9" the rest is "jre-17.0.9",
            // which has no leading number, so the folder counts as unreadable.
            size_t dash = rest.find('-');
            if (dash != std::string_view::npos) {
                vendor = rest.substr(0, dash);
                rest = rest.substr(dash + 1);
            }
        }
    } else if (tool == "elixir") {
        // "1.16.0-otp-26" becomes "1.16.0". When the marker is absent, find gives npos and substr
        // keeps the whole name.
        rest = rest.substr(0, rest.find("-otp-"));
        if (rest.starts_with("v")) {
            rest.remove_prefix(1);
        }
    } else if (rest.starts_with("v")) {
        rest.remove_prefix(1);
    } else if (rest.starts_with("ruby-")) {
        rest.remove_prefix(5);
    }
    auto request = leadingVersion(rest);
    if (!request || !VersionRules::isValid(*request)) {
        return std::nullopt;
    }
    LegacyVersion version;
    version.tool = std::string(tool);
    version.name = std::string(folder);
    version.request = *request;
    if (vendor) {
        version.note = javaVendorNote(*vendor);
    }
    return version;
}

// Turns folder names into the findings for one tool: parse, sort, find the default, then fold
// entries with the same request into one. The order of these steps matters, as defaultIndex needs
// sorted input and the folding needs equal requests side by side.
ManagerFindings collect(std::vector<fs::path> folders, std::string_view tool, const std::vector<std::string>& names,
                        const std::optional<std::string>& defaultName) {
    std::vector<LegacyVersion> read;
    std::vector<std::string> unreadable;
    for (const auto& name : names) {
        if (auto v = versionOfFolder(name, tool)) {
            read.push_back(std::move(*v));
        } else {
            unreadable.push_back(name);
        }
    }
    // Equal requests are ordered by name, so the result does not depend on the order in which the
    // folders were read.
    std::stable_sort(read.begin(), read.end(), [](const LegacyVersion& a, const LegacyVersion& b) {
        if (a.request == b.request) {
            return a.name < b.name;
        }
        return VersionRules::isBefore(a.request, b.request);
    });
    // The index points into the sorted list before folding, so it is compared with i below and not
    // with positions in out.
    std::optional<size_t> def = defaultName ? defaultIndex(*defaultName, read) : std::nullopt;
    std::vector<LegacyVersion> out;
    for (size_t i = 0; i < read.size(); ++i) {
        LegacyVersion walked = read[i];
        walked.tool = std::string(tool);
        walked.isDefault = def && *def == i;
        walked.app.reset();
        // One entry is kept for each run of equal requests. With "17.0.9-amzn" and "17.0.9-tem",
        // the first comes in with a Corretto note, then the second, having no note, takes over its
        // name and clears the note. The default mark survives whichever of the two carried it.
        if (!out.empty() && out.back().request == walked.request) {
            LegacyVersion& last = out.back();
            bool isDefault = last.isDefault || walked.isDefault;
            if (last.note && !walked.note) {
                last.name = walked.name;
                last.request = walked.request;
                last.note = walked.note;
            }
            last.isDefault = isDefault;
            continue;
        }
        out.push_back(std::move(walked));
    }
    return {std::move(folders), std::move(out), otherBuilds(tool, std::move(unreadable))};
}

} // namespace quillfen::migration::MigrationNames

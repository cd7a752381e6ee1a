#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Store.hpp"

namespace quillfen::runtimes {

// A pin found for a tool: the normalised request and where it came from ("env" or a path).
struct Pin {
    std::string tool;
    std::string request;
    std::string source;
    bool operator==(const Pin&) const = default;
};

namespace pins {

namespace fs = std::filesystem;

// What a .tool-versions text says about one tool.
struct NotListed {};
struct NoUsableVersion {};
using ToolLine = std::variant<NotListed, NoUsableVersion, std::string>;

// A line of a .tool-versions text that names something: the tool by its own name and the
// words after it as a version is read from them.
struct ToolVersionsLine {
    std::string tool;
    std::string versionText;
};
// The lines of a text, read once for all the tools looked up in it.
using ToolVersionsLines = std::vector<ToolVersionsLine>;
ToolVersionsLines toolVersionsLines(std::string_view text);

// Pin files read during one run of lookups, so that asking for all fifteen tools reads
// each folder once (one listing per folder, each file at most once).
class PinFiles {
public:
    // The names in a folder that can be pin files; none when it cannot be listed.
    using Names = std::optional<std::set<std::string, std::less<>>>;
    struct Folder {
        // Its path as text: a walk of twenty folders would split each path into its
        // components again at every level.
        std::string path;
        std::optional<Names> names; // its listing, once read
        std::map<std::string, std::optional<std::string>, std::less<>> texts;
        // Its .tool-versions read into lines, once it was asked for; none without one.
        std::optional<std::optional<ToolVersionsLines>> toolVersions;
        // Open from its listing on while it holds names that can be pin files.
        platform::UniqueFd fd;
    };
    struct Global {
        fs::path path;
        std::optional<ToolVersionsLines> lines;
    };

    explicit PinFiles(const platform::UserPaths& paths) : paths_(paths) {}
    const platform::UserPaths& paths() const { return paths_; }

    // A pin file of a folder of a walk: by name, with no path put together twice.
    const std::optional<std::string>& read(Folder& folder, std::string_view name);
    // The folder's .tool-versions as lines.
    const std::optional<ToolVersionsLines>& toolVersions(Folder& folder);
    // The global pins file.
    const Global& global();
    // start and each folder above it, start first; worked out once per start.
    std::vector<Folder>& folders(const fs::path& start);
private:
    const platform::UserPaths& paths_;
    std::optional<Global> global_;
    std::map<std::string, std::vector<Folder>> chains_;
    // Folders held open for their files, and how many may be.
    static constexpr int kOpenFolders = 32;
    int openFolders_ = 0;
};

fs::path globalPinsPath(const platform::UserPaths& paths);
std::optional<std::string> normalizeRequest(std::string_view tool, std::string_view request);
// A pin file's text: name in folder (AT_FDCWD, or an open folder's descriptor). None for
// what is not a regular file, cannot be read or is not UTF-8.
std::optional<std::string> readPinFile(int folder, const char* name);
using store::openRegular;
ToolLine findToolLine(std::string_view tool, std::string_view text);
ToolLine findToolLine(std::string_view tool, const ToolVersionsLines& lines);
std::optional<Pin> resolvePin(std::string_view tool, const fs::path& start, PinFiles& files);
// The same with pin files read for this one lookup.
std::optional<Pin> resolvePin(const platform::UserPaths& paths, std::string_view tool, const fs::path& start);
std::optional<std::string> globalPin(const platform::UserPaths& paths, std::string_view tool);
void writePin(const fs::path& path, std::string_view tool, std::string_view version);
fs::path setGlobal(const platform::UserPaths& paths, std::string_view tool, std::string_view version);

} // namespace pins
} // namespace quillfen::runtimes

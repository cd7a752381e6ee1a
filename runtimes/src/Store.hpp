#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::runtimes {

// An exclusive flock on <root>/<tool>/.lock, released when dropped.
class ToolLock {
public:
    explicit ToolLock(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    int fd() const { return fd_.get(); }

private:
    platform::UniqueFd fd_;
};

namespace store {

namespace fs = std::filesystem;

// The record in each install folder (".quillfen-install.json").
struct Manifest {
    std::string tool;
    std::string version;
    std::vector<std::string> aliases;
    std::string url;
    std::string sha256;
    std::vector<std::string> verified;
    uint64_t installedAt = 0;
    bool operator==(const Manifest&) const = default;

    std::string serialize() const;
    // Throws the reader's error ("missing field `x`", "duplicate field `x`", ...).
    static Manifest parse(std::string_view text);
};

inline constexpr std::string_view kManifestName = ".quillfen-install.json";
// A manifest is a few hundred bytes; anything much larger is not one of ours.
inline constexpr size_t kManifestLimit = 1 << 20;

// QUILLFEN_RUNTIMES, else the XDG data folder + "quillfen/runtimes". Throws "HOME is not set"
// when HOME is needed and missing.
fs::path root(const platform::UserPaths& paths);
// The XDG base as the installer reads it (UserPaths::xdgBaseUnderHomeVariable); throws
// "HOME is not set" when the base falls back to a HOME that is not set.
fs::path xdgDir(const platform::UserPaths& paths, platform::XdgBase base);
// The clock's calendar time in whole Unix seconds; 0 before 1970.
uint64_t unixNow(const platform::Clock& clock);

// The exclusive flock on <folder>/<name> (folder created when missing), waiting with
// "waiting for another quillfen-runtimes working on <what>…" while another holds it.
ToolLock lockFile(const fs::path& folder, std::string_view name, std::string_view what);
// Creates the tool folder when missing. The lock file must be a regular file, never a link.
ToolLock lockTool(const fs::path& root, std::string_view tool);
// As lockTool, but none when the tool has no folder: repairs never create the store.
std::optional<ToolLock> lockExistingTool(const fs::path& root, std::string_view tool);
// Opens the lock file as lockTool does and tries once without waiting; none when busy.
std::optional<ToolLock> tryLockTool(const fs::path& root, std::string_view tool);
void sweepLeftovers(const fs::path& root, std::string_view tool);
fs::path commitInstall(const fs::path& root, std::string_view tool, const fs::path& staging, const Manifest& manifest);
Manifest readManifest(const fs::path& root, std::string_view tool, std::string_view version);
std::vector<std::string> installedVersions(const fs::path& root, std::string_view tool);
std::optional<fs::path> resolveInstalled(const fs::path& root, std::string_view tool, std::string_view name);
// An installed version and the aliases its manifest gives it.
struct VersionAliases {
    std::string version;
    std::vector<std::string> aliases;
};
// The links relink wants, link name -> version, from the installed versions in ascending
// order; names of installed versions are left out.
std::map<std::string, std::string> wantedLinks(const std::vector<VersionAliases>& versions,
                                                const std::optional<std::string>& globalPin);
// A store link ("./" target) in the tool folder that leads nowhere; false when unreadable.
bool hasDanglingLink(const fs::path& root, std::string_view tool);
void relink(const fs::path& root, std::string_view tool, const std::optional<std::string>& globalPin);
void uninstall(const fs::path& root, std::string_view tool, std::string_view version);
void removeTree(const fs::path& folder);
// Creates a folder and its missing parents (mode 0777 less the umask).
void createFolders(const fs::path& folder);
void writeAtomically(const fs::path& target, std::string_view bytes);

// Six random letters and digits for temporary names.
std::string randomSuffix();
// Opens a path that must be a regular file (add O_NONBLOCK so that a FIFO or device
// cannot block); throws the path's own error or "not a regular file".
platform::UniqueFd openRegular(const fs::path& path, int extraFlags);
// The same for a name in an open folder (or AT_FDCWD).
platform::UniqueFd openRegular(int folder, const char* name, int extraFlags);
// At most limit bytes from the current position; throws the I/O error.
std::string readUpTo(int fd, size_t limit);
// The file's bytes from a platform read; throws its I/O error, "not a regular file" or
// the tooLarge message.
std::string contents(platform::RegularFile::Result result, std::string_view tooLarge);
// A path as text for messages and JSON (ill-formed bytes become U+FFFD).
std::string display(const fs::path& path);

} // namespace store
} // namespace quillfen::runtimes

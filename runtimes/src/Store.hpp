#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Posix.hpp"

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
    uint64_t installed_at = 0;
    bool operator==(const Manifest&) const = default;

    std::string serialize() const;
    // Throws the reader's error ("missing field `x`", "duplicate field `x`", ...).
    static Manifest parse(std::string_view text);
};

inline constexpr std::string_view kManifestName = ".quillfen-install.json";

fs::path root();
fs::path xdg_dir(const char* variable, std::string_view fallback);
uint64_t unix_now();

ToolLock lock_tool(const fs::path& root, std::string_view tool);
// Opens the lock file as lock_tool does and tries once without waiting.
std::optional<ToolLock> try_lock_tool(const fs::path& root, std::string_view tool);
void sweep_leftovers(const fs::path& root, std::string_view tool);
fs::path commit_install(const fs::path& root, std::string_view tool, const fs::path& staging, const Manifest& manifest);
Manifest read_manifest(const fs::path& root, std::string_view tool, std::string_view version);
std::vector<std::string> installed_versions(const fs::path& root, std::string_view tool);
std::optional<fs::path> resolve_installed(const fs::path& root, std::string_view tool, std::string_view name);
void relink(const fs::path& root, std::string_view tool, const std::optional<std::string>& globalPin);
void uninstall(const fs::path& root, std::string_view tool, std::string_view version);
void remove_tree(const fs::path& folder);
void write_atomically(const fs::path& target, std::string_view bytes);

// Six random letters and digits for temporary names.
std::string random_suffix();
// A path as text for messages and JSON (ill-formed bytes become U+FFFD).
std::string display(const fs::path& path);

} // namespace store
} // namespace quillfen::runtimes

#pragma once
// The folder of completion specs: its index, command-name resolution and the specs
// themselves, each read once and shared, immutable, for the store's lifetime.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::completion {

class SpecStore {
public:
    class StoreError : public std::runtime_error {
    public:
        enum class Kind {
            missingIndex, // the index file cannot be read
            invalidIndex, // it reads but is not a valid index
        };
        StoreError(Kind kind, std::filesystem::path index, const std::string& message)
            : std::runtime_error(message), kind_(kind), index_(std::move(index)) {}
        Kind kind() const { return kind_; }
        const std::filesystem::path& index() const { return index_; }

    private:
        Kind kind_;
        std::filesystem::path index_;
    };

    // The largest index or spec file read; a bigger one counts as unreadable. Real
    // specs stay far below it, and it bounds what one file can make the engine hold.
    static constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

    // Reads "<directory>/index.json" whole; throws StoreError (missingIndex when the
    // file is not a regular file of at most maxFileBytes).
    explicit SpecStore(std::filesystem::path directory);

    // The folder named by QUILLFEN_SPECS in the user's environment when set, else the
    // bundle's "specs" resources folder (nullopt when the bundle has no resources folder).
    static std::optional<std::filesystem::path> defaultDirectory(
        const platform::UserPaths& paths, const std::optional<std::filesystem::path>& bundleResources);

    // Typed command word -> spec name in the index.
    std::optional<std::string> resolve(std::string_view typed) const;
    // The spec of a name (need not be listed in the index), null when there is none;
    // read once, then cached, including "no spec". Every call hands out the same spec.
    std::shared_ptr<const Subcommand> spec(const std::string& name) const;

    const std::filesystem::path& directory() const { return directory_; }
    const std::set<std::string>& commands() const { return commands_; }
    const std::map<std::string, std::string>& descriptions() const { return descriptions_; }

    // Typed command name -> spec name, fixed.
    static const std::map<std::string, std::string>& aliases();

private:
    std::filesystem::path directory_;
    std::set<std::string> commands_;
    std::map<std::string, std::string> descriptions_;
    struct Cache {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<const Subcommand>> entries;
    };
    std::unique_ptr<Cache> cache_;
};

// Names to try for a versioned command name, most specific first
// (python3.12 -> python3, python).
std::vector<std::string> versionCandidates(std::string_view name);

// A spec name that cannot leave the spec folder: non-empty, relative, no NUL, and no
// empty, "." or ".." piece between slashes.
bool isSafeSpecName(std::string_view name);

} // namespace quillfen::completion

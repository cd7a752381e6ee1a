#pragma once
#include "platform/Posix.hpp"
#include "platform/UserPaths.hpp"

#include <filesystem>
#include <map>
#include <vector>

namespace quillfen::app {

// Follows the fonts folders through inotify: a font file added, removed or rewritten
// anywhere below them, or a folder of them made later. The owner waits for fd() to be
// readable and calls dispatch().
class FontsWatch {
public:
    // The folders fontconfig reads by default: the user's and the system's.
    static std::vector<std::filesystem::path> standardFolders(const platform::UserPaths& paths);

    // Folders that do not exist yet are watched for from their nearest existing parent.
    explicit FontsWatch(std::vector<std::filesystem::path> folders);
    FontsWatch(const FontsWatch&) = delete;
    FontsWatch& operator=(const FontsWatch&) = delete;

    int fd() const { return fd_.get(); }
    // Reads what arrived; true when anything below a fonts folder changed.
    bool dispatch();

private:
    void watchTree(const std::filesystem::path& folder);
    void watchForCreation(const std::filesystem::path& folder);
    bool insideFonts(const std::filesystem::path& path) const;

    std::vector<std::filesystem::path> folders_;
    platform::UniqueFd fd_;
    std::map<int, std::filesystem::path> watched_;
};

} // namespace quillfen::app

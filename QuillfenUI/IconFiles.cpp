/*
 * Names the folder that holds imported icon pictures and prunes from it the PNG files a caller no
 * longer lists.
 */
#include "QuillfenUI/IconFiles.hpp"

namespace quillfen::ui {

namespace fs = std::filesystem;

fs::path iconsFolder(const platform::UserPaths& paths) { return paths.dataDirectory() / "Icons"; }

void removeUnusedIconFiles(const fs::path& folder, const std::set<std::string>& keep,
                           const std::function<void(const std::string& name)>& removed) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return;
        }
        std::string name = it->path().filename().string();
        // The suffix test is case-sensitive, so "a.PNG" stays even when keep lacks it.
        if (!name.ends_with(".png") || keep.contains(name)) {
            continue;
        }
        std::error_code ignored;
        // remove returns false for an error and for a file already gone, so only real deletions
        // are reported.
        if (fs::remove(it->path(), ignored) && removed) {
            removed(name);
        }
    }
}

} // namespace quillfen::ui

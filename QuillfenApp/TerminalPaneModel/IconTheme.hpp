#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPaths.hpp"

namespace quillfen::terminalpane {

// The desktop's named icons, found as the freedesktop icon theme rules find them: in the
// theme, the themes it inherits and then hicolor, in each base folder in order, the image
// whose folder's size is nearest the size asked for; else an unthemed image in a base
// folder ("/usr/share/pixmaps").
class IconTheme {
public:
    // $XDG_DATA_HOME/icons, each $XDG_DATA_DIRS/icons, then /usr/share/pixmaps.
    static std::vector<std::filesystem::path> baseFolders(const platform::UserPaths& paths);

    IconTheme(std::vector<std::filesystem::path> bases, std::string theme);

    // The image file of the icon of that name for `size` pixels; none when no folder has it.
    // A name that is a path already is given back when the file exists.
    std::optional<std::filesystem::path> find(std::string_view name, int size) const;

private:
    struct Folder {
        std::string path;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        int distance(int wanted) const;
    };
    struct Theme {
        std::vector<Folder> folders;
        std::vector<std::string> inherits;
    };
    const Theme* theme(const std::string& name) const;
    void chain(const std::string& name, std::vector<std::string>& order, std::set<std::string>& seen) const;
    std::optional<std::filesystem::path> inTheme(const std::string& name, std::string_view icon, int size) const;

    std::vector<std::filesystem::path> bases_;
    std::string theme_;
    mutable std::map<std::string, std::optional<Theme>, std::less<>> themes_;
};

} // namespace quillfen::terminalpane

#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QImage>
#include <QStringList>

#include "QuillfenUI/IconImportError.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::ui {

// The images a person imports as kind icons, kept as 96 × 96 PNG files named
// "<UUID>.png". Works on QImage alone, so it needs no GUI application and the settings
// command can import too. Main thread only: the cache has no lock.
class IconStore {
public:
    static constexpr std::uintmax_t maxImportBytes = 10'000'000;
    static constexpr int side = 96;

    // $XDG_DATA_HOME/quillfen/Icons; not created here.
    static std::filesystem::path defaultFolder(const platform::UserPaths& paths);

    explicit IconStore(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

    // nullopt for a refused name (empty, hidden, or holding a path separator) without
    // touching the disk, and for a file that does not load; a failed load is retried.
    std::optional<QImage> image(std::string_view name);
    // Throws IconImportError, or std::filesystem::filesystem_error / std::system_error
    // when the folder or the file cannot be written. Returns the new file name.
    std::string importImage(const std::filesystem::path& file);
    // The file-name patterns of every format Qt's image reader can read here (its plugins
    // decide), in both cases, for an open dialog's filter.
    static QStringList readablePatterns();
    // Removes every "*.png" not kept; ignores every file-system error.
    void removeUnused(const std::set<std::string>& keep);

private:
    std::filesystem::path folder_;
    std::map<std::string, QImage, std::less<>> cache_;
};

// Removes the images no override of the current style names, unless a stored icon map
// was unreadable: its images are unknown and must survive.
void pruneUnusedIcons(const PopupSettings& settings, IconStore& store);

} // namespace quillfen::ui

#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/OtherSettings.hpp"

namespace quillfen::icons {

// The font status of one terminal towards the chosen terminal font.
struct TerminalFontReport {
    enum class Status { following, canFollow, unavailable };
    IconTerminal terminal{};
    Status status = Status::unavailable;
    std::optional<std::string> current{};
    std::string detail{};
    bool needsQuit = false;
    bool operator==(const TerminalFontReport&) const = default;
};

// The terminal font feature: one font the user chooses, saved in icons.json and written
// into each terminal that follows it.
struct TerminalFont : OtherSettings {
    static TerminalFont system(platform::UserPaths paths);

    std::optional<std::string> chosenFont() const;
    TerminalFontReport fontReport(const IconTerminal& terminal) const;
    std::optional<std::string> currentFont(const IconTerminal& terminal) const;
    Outcome setFont(const std::optional<std::string>& family) const;
    std::vector<std::string> applyFont(const std::string& family, const IconTerminal& terminal) const;
    std::vector<std::string> revertFont(const IconTerminal& terminal) const;
    std::vector<std::string> applyChosenFont(const IconTerminal& terminal) const;
    static std::vector<std::string> fontList(const std::vector<std::string>& current, const std::string& leading,
                                             const std::optional<std::string>& dropping);
    std::string fontBlock(const std::string& family, NativeTerminal terminal,
                          const std::filesystem::path& config) const;
};

} // namespace quillfen::icons

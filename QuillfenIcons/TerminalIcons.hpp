#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/OtherSettings.hpp"

namespace quillfen::icons {

// The terminal icons feature: which terminals show the prompt's icons, and turning
// icons on (a Nerd Font in each terminal's settings) and off again.
struct TerminalIcons : OtherSettings {
    using Outcome = icons::Outcome;
    enum class Status { ready, turnedOff, canTurnOn, unavailable };
    struct Report {
        IconTerminal terminal{};
        Status status = Status::unavailable;
        std::string detail{};
        bool changedByQuillfen = false;
        bool operator==(const Report&) const = default;
    };

    static TerminalIcons system(platform::UserPaths paths);

    // Reports and the icon-terminals file.
    Report report(const IconTerminal& terminal, const std::vector<std::string>& families) const;
    std::filesystem::path iconTerminalsFile() const;
    bool writeIconTerminals(const std::vector<Report>& reports) const;

    // Turning icons on and off.
    Outcome turnOn(const IconTerminal& terminal, const std::vector<std::string>& families,
                   const FontHelper::Progress& progress) const;
    Outcome turnOnAll(const std::vector<IconTerminal>& terminals, const FontHelper::Progress& progress) const;
    std::vector<std::string> turnOff(const IconTerminal& terminal, const std::vector<std::string>& families) const;
};

} // namespace quillfen::icons

#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "QuillfenLook/SettingsHooks.hpp"
#include "QuillfenSettings/SettingsContext.hpp"

namespace quillfen::icons {
struct TerminalIcons;
}

// Takes out everything Quillfen changed outside its own folders, one step at a time; a
// failed step is reported and the next one still runs.
namespace quillfen::look::UninstallAll {

struct Step {
    struct Done {
        std::string text;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    using Outcome = std::variant<Done, Failed, Nothing>;

    std::string name;
    Outcome outcome;

    bool failed() const { return std::holds_alternative<Failed>(outcome); }
    // "<name>: <text>", "<name>: failed: <text>" or "<name>: nothing to do".
    std::string line() const;
    bool operator==(const Step&) const = default;
};

using Report = std::function<void(const Step&)>;

std::vector<Step> runSteps(const settings::SettingsContext& context, const SettingsHooks& hooks, const icons::TerminalIcons& icons,
                           const Report& report);
// What stays in place, for the end of the output.
std::vector<std::string> whatStays(const platform::UserPaths& paths);

} // namespace quillfen::look::UninstallAll

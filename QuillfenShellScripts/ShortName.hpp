#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::platform {
class Defaults;
}

namespace quillfen::shell {

// The short command name linked beside the tool: its rules, its standard value and a
// check against what the user's own zsh already knows by that name.
namespace ShortName {

inline constexpr std::string_view defaultName = "qf";
inline constexpr std::chrono::seconds checkTimeout{10};

struct Invalid {
    std::string message;
    bool operator==(const Invalid&) const = default;
};
struct Taken {
    std::vector<std::string> lines;
    bool operator==(const Taken&) const = default;
};
struct Free {
    bool operator==(const Free&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
using Check = std::variant<Invalid, Taken, Free, Unknown>;

bool allowsUse(const Check& check);

// Nothing when the name is acceptable; otherwise the first broken rule's message.
std::optional<std::string> validate(std::string_view name);

// Asks a login, interactive zsh in the user's environment `whence -va` for the name
// (passed as $1, never as code), stdin and stderr on /dev/null, in its own process group
// that is killed at the timeout.
// Nothing when the shell gave no answer; otherwise its "<name> is " lines, minus the
// line naming our own link.
std::optional<std::vector<std::string>> probe(const std::string& name, const std::filesystem::path& link,
                                              const platform::UserPaths& paths,
                                              const platform::ProcessRunner& runner = platform::ProcessRunner::system(),
                                              std::chrono::milliseconds timeout = checkTimeout);

Check check(const std::string& name, const std::filesystem::path& binFolder, const platform::UserPaths& paths,
            const platform::ProcessRunner& runner = platform::ProcessRunner::system());

// Reads one stored text value by key; nothing when none is stored. The app's defaults back it.
using StoredValue = std::function<std::optional<std::string>(std::string_view key)>;

// The short name to link from the defaults key "shortName": the standard name when
// nothing is stored, and no short name (empty) when the stored text breaks the rules.
std::string stored(const StoredValue& defaults);
// The same from the app's defaults domain.
std::string stored(const platform::Defaults& defaults);

} // namespace ShortName

} // namespace quillfen::shell

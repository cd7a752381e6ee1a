#pragma once
// Host names from the user's ssh configuration (with its Include files) and known
// hosts; rebuilt only when a consulted file or pattern folder changes.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

class SSHHosts {
public:
    explicit SSHHosts(std::string home);

    // The hosts, each prefixed with the "user@" the word already carries.
    std::vector<SuggestionInfo> suggestions(std::string_view word);
    std::vector<SuggestionInfo> hosts();

    // The word up to and including its last "@" (after the first "=" of an option).
    static std::string userPrefix(std::string_view word);
    struct Line {
        std::string keyword; // lower case
        std::vector<std::string> arguments;
    };
    static std::optional<Line> parseLine(std::string_view line);
    static std::vector<std::string> knownHosts(std::string_view text);
    static bool isHostName(std::string_view name);

private:
    struct Cached {
        std::vector<FileStamp> stamps;
        std::vector<SuggestionInfo> hosts;
    };
    struct Build;

    std::string home_;
    std::mutex lock_;
    std::optional<Cached> cache_;
};

inline std::string sshUserPrefix(std::string_view word) { return SSHHosts::userPrefix(word); }

} // namespace quillfen::completion

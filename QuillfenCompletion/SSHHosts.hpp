#pragma once
// Host names from the user's ssh configuration (with its Include files) and known
// hosts; rebuilt only when a consulted file or pattern folder changes.

#include <memory>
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
    explicit SSHHosts(std::string home, std::shared_ptr<platform::ChangeWatch> changes = nullptr);

    // The hosts, each prefixed with the "user@" the word already carries.
    std::vector<SuggestionInfo> suggestions(std::string_view word);
    // The same when the hosts were read before and are watched unchanged since; nothing
    // when the disk would have to be read or checked. Makes no file-system call.
    std::optional<std::vector<SuggestionInfo>> suggestionsInMemory(std::string_view word);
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
        Freshness fresh;
    };
    struct Build;

    static std::vector<SuggestionInfo> prefixed(std::vector<SuggestionInfo> hosts, std::string_view word);

    std::string home_;
    std::shared_ptr<platform::ChangeWatch> changes_;
    std::mutex lock_;
    std::optional<Cached> cache_;
};

inline std::string sshUserPrefix(std::string_view word) { return SSHHosts::userPrefix(word); }

} // namespace quillfen::completion

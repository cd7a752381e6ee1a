#pragma once
// Completion specs made from manual pages: the page is found under the usual roots,
// rendered by mandoc (with a deadline and an output cap) and its options parsed;
// results are cached per page file by size and modification time.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"
#include "platform/Subprocess.hpp"

namespace quillfen::completion {

class ManPages {
public:
    // mandoc runs through `runner`, which must outlive the service.
    ManPages(std::vector<std::string> directories, std::string mandoc, double timeout,
             const platform::ProcessRunner& runner = platform::ProcessRunner::system());

    static const std::vector<std::string>& defaultDirectories();

    // `executable` is the command's absolute path when known. Blocks while mandoc runs.
    std::optional<Subcommand> spec(const std::string& command, const std::optional<std::string>& executable);
    // Whether spec() would give a spec; answers are kept as one Boolean per page.
    bool hasSpec(const std::string& command, const std::optional<std::string>& executable);
    // The coverage count's name for hasSpec.
    bool covers(const std::string& command, const std::optional<std::string>& executable) {
        return hasSpec(command, executable);
    }

    static bool isValidCommandName(std::string_view name);
    std::optional<std::string> findPage(const std::string& command, const std::optional<std::string>& executable) const;
    std::optional<std::string> runMandoc(const std::string& page) const;
    static std::optional<Subcommand> buildSpec(const std::string& command, std::string_view html);

    const std::vector<std::string>& directories() const { return directories_; }

private:
    struct Entry {
        std::int64_t size = 0;
        double modified = 0;
        std::optional<Subcommand> spec;
    };
    struct Counted {
        std::int64_t size = 0;
        double modified = 0;
        bool list = false;
    };

    std::vector<std::string> directories_;
    std::string mandoc_;
    double timeout_;
    const platform::ProcessRunner* runner_;
    std::mutex cacheLock_;
    std::map<std::string, Entry> cache_;
    std::mutex countedLock_;
    std::map<std::string, Counted> counted_;
};

} // namespace quillfen::completion

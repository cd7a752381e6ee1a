#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quillfen::completion {

class CompletionEngine;

// How many of the commands on a shell's PATH can be completed.
struct CommandCoverage {
    std::int64_t completed = 0;
    std::int64_t total = 0;

    bool operator==(const CommandCoverage&) const = default;

    // Blocks until every check is done; never fails. Once `cancelled` says so, no more
    // manual pages are read and the count comes back short at once.
    static CommandCoverage measure(const std::vector<std::string>& paths, const std::set<std::string>& completed,
                                   const CompletionEngine& engine, const std::function<bool()>& cancelled = {});

    // The same count with the two questions passed in; `covers` (the man-page check)
    // may be empty, and is asked from at most 4 threads at once.
    static CommandCoverage measure(const std::vector<std::string>& paths, const std::set<std::string>& completed,
                                   const std::function<bool(const std::string&)>& hasSpec,
                                   const std::function<bool(const std::string& name, const std::string& path)>& covers);
};

} // namespace quillfen::completion

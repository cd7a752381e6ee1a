#pragma once
// The targets of the makefile in a folder (with the files it includes), read without
// running make, with descriptions from the makefile's own comments; cached per
// makefile until a consulted file changes.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

class MakeTargets {
public:
    MakeTargets() = default;

    // Empty for a relative folder or a folder without a makefile.
    std::vector<SuggestionInfo> targets(const std::string& workingDirectory);

    static std::optional<std::string> findMakefile(const std::string& workingDirectory);
    static std::vector<std::string> logicalLines(std::string_view text);
    // The first ":" outside variable references, or npos.
    static std::size_t ruleColon(std::string_view head);

private:
    struct Cached {
        std::vector<FileStamp> stamps;
        std::vector<SuggestionInfo> targets;
    };
    std::mutex lock_;
    std::map<std::string, Cached> cache_;
};

} // namespace quillfen::completion

#pragma once
// The scripts of the nearest package.json above a folder, in the order the file
// writes them; cached per file until its size or modification time changes.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

class PackageScripts {
public:
    PackageScripts() = default;

    std::vector<SuggestionInfo> scripts(const std::string& workingDirectory);

    static std::optional<std::string> findManifest(const std::string& workingDirectory);
    static std::vector<SuggestionInfo> parse(std::string_view bytes);
    // The keys of the top-level object `key` in the order the raw text writes them.
    static std::vector<std::string> keyOrder(std::string_view key, std::string_view bytes);

private:
    struct Entry {
        double modified = 0;
        std::int64_t size = 0;
        std::vector<SuggestionInfo> scripts;
    };
    std::mutex lock_;
    std::map<std::string, Entry> cache_;
};

} // namespace quillfen::completion

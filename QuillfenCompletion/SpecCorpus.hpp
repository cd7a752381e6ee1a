#pragma once
// A folder of completion specs as the bundle ships it: one "<name>.json" per spec and
// an "index.json" that lists exactly the specs present, with their one-line
// descriptions. Specs are added from other folders (this project's own, generated ones,
// a user's exported ones); what the spec reader cannot read is skipped and reported.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillfen::completion::SpecCorpus {

struct Skipped {
    std::filesystem::path file;
    std::string reason;
};

struct AddReport {
    std::vector<std::string> added; // spec names, in file-name order
    std::vector<Skipped> skipped;
};

// The spec names of every "<name>.json" below the folder (a name keeps its subfolders,
// "aws/s3"), sorted; the top-level index is not a spec.
std::vector<std::string> specNames(const std::filesystem::path& folder);

// Copies each readable spec of `from` unchanged into `to` (replacing one of the same
// name) and skips the rest. Throws std::filesystem::filesystem_error when `from`
// cannot be listed.
AddReport add(const std::filesystem::path& from, const std::filesystem::path& to);

// The index of the specs in the folder: "completions" lists every spec that reads,
// "descriptions" the first line of each root's description. Unreadable files are
// reported in `skipped` and left out.
nlohmann::json index(const std::filesystem::path& folder, std::vector<Skipped>& skipped);
// Writes index() as "<folder>/index.json"; the number of specs it lists.
size_t writeIndex(const std::filesystem::path& folder, std::vector<Skipped>& skipped);

} // namespace quillfen::completion::SpecCorpus

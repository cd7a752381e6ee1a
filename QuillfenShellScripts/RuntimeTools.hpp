#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::shell::RuntimeTools {

struct Tool {
    std::string name;
    std::vector<std::string> pinFiles;
    std::vector<std::string> aliases;
    bool operator==(const Tool&) const = default;
};

// The fifteen runtimes the installer manages, in their fixed order: the installer's own
// table.
const std::vector<Tool>& all();
// Their names joined by ", ".
const std::string& nameList();

// Pin files of the tool with exactly that name (aliases are not looked up).
std::vector<std::string> pinFiles(std::string_view name);
// The tool's name for a name or an alias; exact and case-sensitive.
std::optional<std::string> canonicalName(std::string_view name);

} // namespace quillfen::shell::RuntimeTools

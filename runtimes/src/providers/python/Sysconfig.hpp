#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runtimes/src/Release.hpp"

// The interpreter's build-time configuration ("_sysconfigdata_*.py"): read, pointed at
// the install's final folder, and written back.
namespace quillfen::runtimes::providers::python {

using SysconfigValue = std::variant<std::string, int64_t>;
// Keys in byte order; a key given twice keeps its later value.
using BuildTimeVars = std::map<std::string, SysconfigValue>;

inline constexpr std::string_view kSysconfigHeader =
    "# system configuration generated and used by the sysconfig module\n";

BuildTimeVars parseBuildTimeVars(std::string_view text);
// The file's text: the header, then the dictionary as indented JSON.
std::string rewriteBuildTimeVars(const BuildTimeVars& vars);

// One word of a value, rewritten: "/install" and "/install/..." name the final folder.
// Consumes the word at the front of rest.
std::optional<std::string> replaceInstallPrefix(std::span<const std::string_view>& rest,
                                                  const std::filesystem::path& finalFolder);
// A text value of the key, rewritten for the final folder.
std::string rewriteValue(std::string_view key, std::string_view value, const std::filesystem::path& finalFolder);

// Moves the contents of <staging>/install to the top when there is no <staging>/bin.
void liftInstall(const std::filesystem::path& staging);
// The data file's rewrite for the release's version, installed finally at finalFolder.
void patchSysconfig(const std::filesystem::path& staging, std::string_view version,
                     const std::filesystem::path& finalFolder);
// The provider's last install step: lifts the tree, links bin/python and points the
// sysconfig data at the final folder.
void finishInstall(const std::filesystem::path& staging, const Release& release);

} // namespace quillfen::runtimes::providers::python

#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::tool {

using Words = std::vector<std::string>;

// Sets the name every message and help text uses, from the program's first argument.
void setProgramPath(std::string_view argv0);
// The last path component of the invoked path; "quillfen" when that is empty.
const std::string& programName();

// "<programName>: <message>" on standard error in one write; exit status 1.
[[noreturn]] void fail(std::string_view message);
// The usage-error text of a command path (with an optional message line), then fail.
[[noreturn]] void usageError(const Words& path, const std::optional<std::string>& message = std::nullopt);

// Takes "<option> <value>" out of the words; fails when the option is the last word.
std::optional<std::string> optionValue(std::string_view option, Words& args);
// "--name" -> true, else "--no-name" -> false, else none; the found word is removed.
std::optional<bool> flagValue(std::string_view name, Words& args);
bool removeFlag(std::string_view flag, Words& args);
// Writes to the controlling terminal; fails without one.
void writeToTerminal(std::string_view text);

// Writes the whole text to standard output (after what stdio buffered).
void printOut(std::string_view text);

} // namespace quillfen::tool

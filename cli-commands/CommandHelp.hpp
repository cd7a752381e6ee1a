#pragma once
#include "cli-commands/CommandNode.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::cli {

// Renders help pages, usage lines and usage errors from a command tree. Pure functions;
// every length is counted in user-perceived characters.
namespace CommandHelp {

// Columns of the terminal on standard output, clamped to 40...100; 80 without one.
int terminalWidth();
// The clamp applied to a reported column count (0 = no terminal).
int clampWidth(int columns);

size_t textLength(std::string_view text);

std::vector<std::string> wrap(std::string_view text, int width, std::optional<int> firstWidth = std::nullopt);
std::string placeholder(const CommandArgument& argument);
std::string synopsis(const std::string& rootName, const std::vector<std::string>& path, const CommandNode& node);

struct Description {
    std::string text;
    std::vector<HelpItem> valueRows;
};
// Where an argument's few suggested values are shown: already in its term, or listed
// after the summary.
enum class ValuesShown { inTerm, inText };
Description describe(const CommandArgument& argument, const std::string& summary, ValuesShown shown);

std::vector<std::string> table(const std::vector<HelpItem>& items, int width, int indent,
                               const std::map<size_t, std::vector<std::string>>& extra = {});

std::string helpText(const CommandNode& root, const std::vector<std::string>& path, int width);
std::vector<std::string> usageLines(const CommandNode& root, const std::vector<std::string>& path, int width);
std::string usageError(const CommandNode& root, const std::vector<std::string>& path,
                       const std::optional<std::string>& message, int width);
std::optional<std::string> externalFooter(const CommandNode& root, const std::vector<std::string>& path, int width);

} // namespace CommandHelp
} // namespace quillfen::cli

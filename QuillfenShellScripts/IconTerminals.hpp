#pragma once
#include <filesystem>
#include <set>
#include <string>

namespace quillfen::shell::IconTerminals {

// The terminals whose icon font is set up, one line for each way a shell finds its
// terminal (an identifier, "process:<name>", "term-program:<id>"). Any newline ends a
// line when reading; empty lines are skipped; lines are not trimmed. Missing or
// non-UTF-8 reads as the empty set.
std::set<std::string> read(const std::filesystem::path& url);

// One identifier per line in code-point order; true when the file was written.
bool write(const std::set<std::string>& identifiers, const std::filesystem::path& url);

} // namespace quillfen::shell::IconTerminals

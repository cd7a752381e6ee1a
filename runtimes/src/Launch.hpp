#pragma once
#include <string>
#include <string_view>
#include <vector>

// Replacing this process with a command, looked up along a PATH we build ourselves.
namespace quillfen::runtimes::launch {

// The system's standard PATH (confstr _CS_PATH), for when no usable entry is left.
std::string defaultPath();

// The files to try for a program word, in order: the word itself when it holds a "/",
// else each non-empty PATH entry joined with it. An empty entry never means the
// current folder, unlike execvp's reading of PATH.
std::vector<std::string> candidates(std::string_view program, std::string_view path);

// Replaces the process with the command (program word first) found along path, with
// exactly the environment given ("NAME=value" entries). Returns only by throwing:
// "running <program>" with the reason of the most telling failure.
void replaceProcess(const std::vector<std::string>& command, std::string_view path,
                    const std::vector<std::string>& environment);

} // namespace quillfen::runtimes::launch

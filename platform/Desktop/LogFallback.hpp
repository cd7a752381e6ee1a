#pragma once
#include <filesystem>

namespace quillfen::platform {

// For a program whose user may have no journal to read (the app): from now on, a line of
// Log that the journal does not take is appended to `file` and, from notices up, written
// to standard error after "Quillfen: ". Thread-safe.
void keepLogWithoutJournal(std::filesystem::path file);
// Whether Log's lines go to standard error because the journal is missing, so a caller
// that prints its own line there need not print it twice.
bool logCopiesToStderr();

} // namespace quillfen::platform

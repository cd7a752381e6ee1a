#pragma once
#include <filesystem>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"

namespace quillfen::completion {
class CompletionEngine;
}

namespace quillfen::app {

// The rows of the settings window's preview popup: the engine's completions of "pnpm "
// in a sample project with five scripts, made in a fresh folder under `temporary` and
// removed again. Empty without an engine, when the project cannot be written, or when
// the engine has no answer.
std::vector<completion::Suggestion> makePreviewProject(const completion::CompletionEngine* engine,
                                                       const std::filesystem::path& temporary);

} // namespace quillfen::app

#include "QuillfenApp/SettingsWindowHost/PreviewProject.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <QUuid>

#include <string_view>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "platform/AtomicFile.hpp"

namespace quillfen::app {

namespace {

constexpr std::size_t previewRows = 14;

// A folder of our own: made here, not one that someone placed under the shared
// temporary folder beforehand, and readable by nobody else.
std::optional<std::filesystem::path> makeOwnFolder(const std::filesystem::path& temporary) {
    const auto name = "quillfen-preview-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    auto folder = temporary / name;
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

std::vector<completion::Suggestion> makePreviewProject(const completion::CompletionEngine* engine,
                                                       const std::filesystem::path& temporary) {
    if (!engine) {
        return {};
    }
    auto folder = makeOwnFolder(temporary);
    if (!folder) {
        return {};
    }
    std::vector<completion::Suggestion> rows;
    try {
        // These bytes exactly: the scripts in the order a person wrote them, which the
        // completion lists as they stand.
        constexpr std::string_view package =
            "{\"scripts\":{\"dev\":\"vite\",\"build\":\"tsc && vite build\","
            "\"build:ios:qa\":\"eas build --platform ios --profile qa\",\n"
            " \"test\":\"vitest run\",\"lint\":\"eslint . --max-warnings 0\"}}";
        static_assert(package.size() == 166);
        platform::writeFileAtomically(*folder / "package.json", package);
        const std::string where = folder->string();
        completion::CompletionRequest request{.left = "pnpm ", .workingFolder = [where] { return std::optional(where); }};
        if (auto completion = engine->complete(request)) {
            rows = std::move(completion->suggestions);
            if (rows.size() > previewRows) {
                rows.resize(previewRows);
            }
        }
    } catch (const std::exception&) {
        rows.clear();
    }
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return rows;
}

} // namespace quillfen::app

// The installers of one runtime: Bun's and Deno's, which leave the program and nothing else.
#include "QuillfenMigration/FinderTable.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::Finders {

namespace {

ManagerFindings installerFindings(const fs::path& root, std::string_view tool) {
    std::vector<fs::path> programs;
    if (tool == "bun") {
        programs = {root / "bin/bun", root / "bin/bunx"};
    } else {
        programs = {root / "bin/deno"};
    }
    // The first program decides: without bin/bun or bin/deno nothing is reported, even if a bunx
    // is left behind.
    if (!existsFollowing(programs.front())) {
        return {};
    }
    ManagerFindings out;
    for (const auto& p : programs) {
        // A link is listed whether or not its target can be reached, so a broken bunx is still
        // among the folders to remove.
        if (existsFollowing(p) || isLink(p)) {
            out.folders.push_back(p);
        }
    }
    // No version is read from the program, so the single entry asks for latest and is the default,
    // there being no other to choose.
    out.versions.push_back({.tool = std::string(tool),
                            .name = "latest",
                            .request = "latest",
                            .note = "version unknown; Quillfen installs the latest",
                            .isDefault = true,
                            .app = std::nullopt});
    return out;
}

} // namespace

ManagerFindings bun(const RuntimeMigration& run) {
    return installerFindings(run.root("BUN_INSTALL", ".bun"), "bun");
}

ManagerFindings deno(const RuntimeMigration& run) {
    return installerFindings(run.root("DENO_INSTALL", ".deno"), "deno");
}

} // namespace quillfen::migration::Finders

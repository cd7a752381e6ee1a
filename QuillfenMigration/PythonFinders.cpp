// The Python manager's folders: pyenv.
#include "QuillfenMigration/FinderTable.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::Finders {

using namespace MigrationNames;

ManagerFindings pyenv(const RuntimeMigration& run) {
    fs::path r = run.root("PYENV_ROOT", ".pyenv");
    if (!isDirectory(r)) {
        return {};
    }
    std::vector<std::string> names;
    std::vector<std::string> aside;
    for (const auto& e : entries(r / "versions")) {
        if (!e.isDirectory) {
            continue;
        }
        // Only real folders that start with a digit are read as Python versions. Links and names
        // such as "pypy3.10-7.3.15" are set aside and still shown to the user as other builds.
        if (!e.isLink && !e.name.empty() && isDigit(e.name[0])) {
            names.push_back(e.name);
        } else {
            aside.push_back(e.name);
        }
    }
    auto out = collect({r}, "python", names, firstWord(r / "version"));
    // The names that collect could not read are joined with those set aside, and the group is
    // built anew, so that there is one sorted list and not two groups with the same title.
    std::vector<std::string> others = out.foreign.empty() ? std::vector<std::string>{} : out.foreign.front().versions;
    others.insert(others.end(), aside.begin(), aside.end());
    out.foreign = otherBuilds("python", others);
    return out;
}

std::vector<fs::path> pyenvInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return {run.root("PYENV_ROOT", ".pyenv") / "versions" / version.name};
}

} // namespace quillfen::migration::Finders

// The Go manager's folders: goenv.
#include "QuillfenMigration/FinderTable.hpp"

namespace quillfen::migration::Finders {

ManagerFindings goenv(const RuntimeMigration& run) {
    return versionsFolder(run.root("GOENV_ROOT", ".goenv"), "go");
}

} // namespace quillfen::migration::Finders

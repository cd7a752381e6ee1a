/*
 * Stores the tab title design as JSON and derives from it the compiled file the shells read.
 * Saving and rebuilding both end in writeCompiled, which bumps the generation after the file has
 * changed and not when its text is the same. A design that cannot be read or decoded loads as the
 * standard one, so a rebuild needs no saved design.
 */
#include "QuillfenShellScripts/TabTitleStore.hpp"

#include <unistd.h>

#include "QuillfenShellScripts/PrivateFile.hpp"
#include "platform/Json.hpp"
#include "platform/SystemError.hpp"

namespace fs = std::filesystem;

namespace quillfen::shell {

TabTitleStore::TabTitleStore(const platform::UserPaths& paths, std::shared_ptr<const platform::Clock> clock)
    : designFile(paths.configDirectory() / "tab-title.json"), installer(ShellInstaller::zsh(paths)),
      clock_(std::move(clock)) {}

TabTitleDesign TabTitleStore::load() const {
    try {
        return TabTitleDesign::decode(readFileBytes(designFile));
    } catch (const std::exception&) {
        return TabTitleDesign::standard();
    }
}

bool TabTitleStore::save(const TabTitleDesign& design) const {
    PrivateFile::write(platform::prettyJson(design.toJson()), designFile);
    return writeCompiled(design);
}

bool TabTitleStore::writeCompiled(const TabTitleDesign& design) const {
    const fs::path file = compiledFile();
    std::optional<std::string> updated = design.compiledText();
    std::optional<std::string> old;
    try {
        old = readFileBytes(file);
    } catch (const std::exception&) {
    }
    // Two absent values compare equal, so the unlink below runs only when the old file was just
    // read.
    if (updated == old) {
        return false;
    }
    if (updated) {
        PrivateFile::write(*updated, file);
    } else if (::unlink(file.c_str()) != 0) {
        platform::throwSystemError("remove", file.string());
    }
    ShellInstaller::bumpGeneration(file.parent_path(), clock_->date());
    return true;
}

bool TabTitleStore::rebuild() const { return writeCompiled(load()); }

} // namespace quillfen::shell

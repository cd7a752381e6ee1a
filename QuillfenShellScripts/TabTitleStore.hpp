#pragma once
#include <filesystem>
#include <memory>

#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::shell {

// Keeps the design in "tab-title.json" of the configuration folder and compiles it into
// the shell folder's "tab-title", which the integration scripts read before each prompt.
class TabTitleStore {
public:
    // The clock stamps the generation that tells the shells to reload the title.
    explicit TabTitleStore(const platform::UserPaths& paths,
                           std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());

    std::filesystem::path designFile;
    ShellInstaller installer;

    std::filesystem::path compiledFile() const { return installer.tabTitleFile(); }

    // The saved design; the standard one when missing or unreadable.
    TabTitleDesign load() const;
    // Writes the design file, then the compiled file; true when the compiled file changed.
    bool save(const TabTitleDesign& design) const;
    bool writeCompiled(const TabTitleDesign& design) const;
    bool rebuild() const;

private:
    std::shared_ptr<const platform::Clock> clock_;
};

} // namespace quillfen::shell

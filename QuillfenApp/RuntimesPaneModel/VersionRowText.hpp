#pragma once
#include <string>

#include "QuillfenRuntimes/RuntimeRecords.hpp"

namespace quillfen::runtimespane {

// The texts of one installed version's row and its removal confirmation.
struct VersionRowText {
    std::string removeTitle;
    std::string removeMessage;
    std::string removeLabel;
    // Empty when the version is the default (no button).
    std::string defaultTitle;
    std::string defaultHelp;
    std::string defaultLabel;
    std::string foldLabel;
    bool operator==(const VersionRowText&) const = default;
};
VersionRowText versionRowText(runtimesclient::RuntimeTool tool, const runtimesclient::InstalledRuntime& runtime,
                              bool expanded);

} // namespace quillfen::runtimespane

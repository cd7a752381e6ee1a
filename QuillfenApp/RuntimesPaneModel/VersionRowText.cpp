/*
 * Builds the texts for one installed version from its tool, its record and whether its row is
 * unfolded. Two questions shape them: whether the tool is Xcode and whether the version is the
 * default.
 */
#include "QuillfenApp/RuntimesPaneModel/VersionRowText.hpp"

#include <fmt/format.h>

namespace quillfen::runtimespane {

VersionRowText versionRowText(runtimesclient::RuntimeTool tool, const runtimesclient::InstalledRuntime& runtime,
                              bool expanded) {
    const auto name = runtimesclient::displayName(tool);
    const bool xcode = tool == runtimesclient::RuntimeTool::xcode;
    VersionRowText text;
    text.removeTitle = fmt::format("Remove {} {}?", name, runtime.version);
    text.removeLabel = fmt::format("Remove {} {}", name, runtime.version);
    // Ends in a space because the next sentence is appended straight to it, for the default and
    // for other versions alike.
    text.removeMessage = xcode ? "The app goes to the Trash. " : "";
    text.removeMessage += runtime.isDefault
                              ? fmt::format("It is the default: projects that don't ask for a {} version will no "
                                            "longer get one from Quillfen until you pick another default.",
                                            name)
                              : std::string("Folders that ask for it will say it is missing until it is installed again.");
    // For the default version these three texts stay empty, which tells the row to show no button.
    if (!runtime.isDefault) {
        if (xcode) {
            // Only Xcode gets a help text, as its switch asks for an administrator password; for
            // other tools defaultHelp stays empty.
            text.defaultTitle = "Make Default";
            text.defaultHelp = "The default in your shells and for Xcode's command-line tools; asks for an "
                               "administrator password";
            text.defaultLabel = fmt::format("Make Xcode {} the default", runtime.version);
        } else {
            text.defaultTitle = "Set as Default";
            text.defaultLabel = fmt::format("Set {} {} as the default", name, runtime.version);
        }
    }
    text.foldLabel = expanded ? "Hide what was checked" : "Show what was checked";
    return text;
}

} // namespace quillfen::runtimespane

/*
 * Finds resource files below one root folder, which main() chooses from the running bundle or,
 * failing that, from a build tree above the executable. url() and urls() then look in a subfolder
 * of that root and report file system errors as missing results.
 */
#include "QuillfenShellScripts/ResourceBundle.hpp"

#include <string>

#include "platform/Bundle.hpp"

namespace fs = std::filesystem;

namespace quillfen::shell {

ResourceBundle ResourceBundle::main() {
    if (auto bundle = platform::Bundle::main()) {
        return ResourceBundle(bundle->resources());
    }
    // Outside a bundle (tests in the build tree) the nearest build's bundle holds the resources.
    std::error_code ec;
    fs::path folder = platform::Bundle::currentExecutable().parent_path();
    for (fs::path up = folder; !up.empty() && up != up.root_path(); up = up.parent_path()) {
        fs::path candidate = up / "Quillfen.app/Contents/Resources";
        if (fs::is_directory(candidate, ec)) {
            return ResourceBundle(candidate);
        }
    }
    // The walk up found no bundle. This folder is returned without a check that it exists, so
    // lookups in it may come back empty.
    return ResourceBundle(folder / "Resources");
}

std::optional<fs::path> ResourceBundle::url(std::string_view name, std::string_view extension,
                                            std::string_view subfolder) const {
    fs::path candidate = root_ / fs::path(subfolder) / (std::string(name) + "." + std::string(extension));
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
        return candidate;
    }
    return std::nullopt;
}

std::vector<fs::path> ResourceBundle::urls(std::string_view extension, std::string_view subfolder) const {
    std::vector<fs::path> result;
    std::error_code ec;
    const std::string wanted = "." + std::string(extension);
    // A missing subfolder sets ec at once, so the loop body never runs and the list is empty.
    for (fs::directory_iterator it(root_ / fs::path(subfolder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == wanted) {
            result.push_back(it->path());
        }
    }
    return result;
}

} // namespace quillfen::shell

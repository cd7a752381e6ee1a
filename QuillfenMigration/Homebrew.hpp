#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageError.hpp"
#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::migration {

// A brew run that ended with another status than 0; the message is fit to show.
class HomebrewError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

// An installed Homebrew and every call of its brew program.
class Homebrew {
public:
    std::filesystem::path executable;
    std::filesystem::path prefix;
    // How brew is started.
    const platform::ProcessRunner* runner = &platform::ProcessRunner::system();

    // Where Homebrew lives: Linux's own prefix first.
    static const std::vector<std::filesystem::path>& standardPrefixes();
    // The first prefix whose bin/brew is an executable file.
    static std::optional<Homebrew> find(const std::vector<std::filesystem::path>& prefixes = standardPrefixes(),
                                        const platform::ProcessRunner& runner = platform::ProcessRunner::system());

    bool hasFormula(std::string_view name) const;
    bool hasCask(std::string_view name) const;
    std::vector<std::string> runtimeFormulae() const;
    static bool isRuntimeFormula(std::string_view name);
    static bool isVersionLike(std::string_view suffix);

    bool hasDependents(const std::string& formula, const platform::UserPaths& paths) const;
    void uninstallFormulae(const std::vector<std::string>& names, const platform::UserPaths& paths) const;
    void uninstallCasks(const std::vector<std::string>& names, const platform::UserPaths& paths) const;
    // brew's standard output; throws HomebrewError on a failed run, platform::SystemError
    // when it cannot be started or its output folder cannot be made.
    std::string run(const std::vector<std::string>& arguments, const platform::UserPaths& paths) const;
};

} // namespace quillfen::migration

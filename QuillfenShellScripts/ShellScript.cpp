/*
 * Ties a shell to the text that names it and loads its integration script. The same text
 * identifies the shell when parsed and picks the script resource, so changing a spelling affects
 * both.
 */
#include "QuillfenShellScripts/ShellScript.hpp"

#include <cerrno>

#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::shell {

std::string_view rawValue(ShellScript shell) {
    return shell == ShellScript::zsh ? "zsh" : "bash";
}

std::optional<ShellScript> shellScriptFromRawValue(std::string_view raw) {
    for (ShellScript shell : allShellScripts) {
        if (rawValue(shell) == raw) {
            return shell;
        }
    }
    return std::nullopt;
}

std::string scriptText(ShellScript shell, const ResourceBundle& resources) {
    auto url = resources.url("quillfen", rawValue(shell), "Scripts");
    if (!url) {
        platform::throwSystemError("find resource", "Scripts/quillfen." + std::string(rawValue(shell)), ENOENT);
    }
    std::string text = readFileBytes(*url);
    // Bytes that are not valid UTF-8 fail with EILSEQ, so a caller gets either a whole, decodable
    // script or an error.
    if (!platform::isValidUtf8(text)) {
        platform::throwSystemError("read", url->string(), EILSEQ);
    }
    return text;
}

} // namespace quillfen::shell

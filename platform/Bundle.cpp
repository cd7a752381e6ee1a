/*
 * Recognises an application bundle by the folder names around an executable and reads single text
 * values from its Info.plist. Failed lookups give an empty result rather than an exception: with
 * no executable path, containing finds no MacOS folder and main returns nullopt.
 */
#include "platform/Bundle.hpp"

#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace quillfen::platform {

Bundle::Bundle(fs::path contents) : contents_(std::move(contents)) {}

fs::path Bundle::currentExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

std::optional<Bundle> Bundle::containing(const fs::path& executable) {
    // For /opt/Quillfen.app/Contents/MacOS/tool, folder ends in MacOS and contents in Contents;
    // Info.plist must exist there too.
    fs::path folder = executable.parent_path();
    if (folder.filename() != "MacOS") {
        return std::nullopt;
    }
    fs::path contents = folder.parent_path();
    std::error_code ec;
    if (contents.filename() != "Contents" || !fs::is_regular_file(contents / "Info.plist", ec)) {
        return std::nullopt;
    }
    return Bundle(contents);
}

std::optional<Bundle> Bundle::main() { return containing(currentExecutable()); }

// Searches the file as plain text, reading it anew on each call, and returns the value with its
// entities undecoded. A file that cannot be opened leaves the text empty, so the key is not found.
std::string Bundle::infoValue(const std::string& key) const {
    std::ifstream in(contents_ / "Info.plist");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const std::string needle = "<key>" + key + "</key>";
    const size_t at = text.find(needle);
    if (at == std::string::npos) {
        return {};
    }
    // The value is the element right after the key; a <true/>, a number or a <dict> is
    // no text, and the next key's <string> is not this key's.
    const size_t value = text.find_first_not_of(" \t\r\n", at + needle.size());
    constexpr std::string_view open = "<string>";
    if (value == std::string::npos || text.compare(value, open.size(), open) != 0) {
        return {};
    }
    const size_t close = text.find("</string>", value + open.size());
    if (close == std::string::npos) {
        return {};
    }
    return text.substr(value + open.size(), close - value - open.size());
}

} // namespace quillfen::platform

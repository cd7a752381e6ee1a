#include "platform/Bundle.hpp"

#include <fstream>
#include <sstream>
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

std::string Bundle::infoValue(const std::string& key) const {
    std::ifstream in(contents_ / "Info.plist");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Info.plist is written by our build with one <key> followed by its <string>.
    std::string needle = "<key>" + key + "</key>";
    size_t at = text.find(needle);
    if (at == std::string::npos) {
        return {};
    }
    size_t open = text.find("<string>", at + needle.size());
    size_t close = open == std::string::npos ? open : text.find("</string>", open);
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    return text.substr(open + 8, close - open - 8);
}

} // namespace quillfen::platform

#include "platform/Desktop/LoginItem.hpp"

#include <sstream>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/MessageError.hpp"
#include "platform/RegularFile.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;

namespace quillfen::platform {

LoginItem::LoginItem(UserPaths paths, std::string appID)
    : paths_(std::move(paths)), appID_(std::move(appID)) {}

fs::path LoginItem::file() const { return paths_.xdgConfig() / "autostart" / (appID_ + ".desktop"); }

bool LoginItem::isEnabled() const {
    // Regular files only: a FIFO planted there must not hang the settings window.
    auto contents = RegularFile::read(file(), 64 * 1024);
    if (!contents) {
        return false;
    }
    std::istringstream in(contents->data);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

std::string LoginItem::execValue(std::string_view path) {
    // Inside the double quotes of an argument, ", `, $ and \ take a backslash; the
    // value as a whole is a string, where a backslash is written twice; % is doubled.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

void LoginItem::enable(const fs::path& executable) const {
    const std::string path = executable.string();
    // A line break in the path would add keys of its own to the entry.
    if (containsControl(path)) {
        throw MessageError("the app's path holds control characters, so no login item was written");
    }
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Quillfen\n"
         << "Exec=" << execValue(path) << "\n"
         << "X-GNOME-Autostart-enabled=true\n";
    writeFileAtomically(file(), text.str(), 0644);
}

bool LoginItem::disable() const { return ::unlink(file().c_str()) == 0; }

} // namespace quillfen::platform

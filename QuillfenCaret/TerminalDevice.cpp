/*
 * Reads a shell's terminal size from the kernel through its tty device and uses it to fill in a
 * grid report. size() goes from process to device and lets each failed step end in none;
 * withPixels() takes that optional as it is, so callers need not test it first.
 */
#include "QuillfenCaret/TerminalDevice.hpp"

#include "QuillfenCaret/WezTermPanes.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quillfen::caret {

std::optional<TerminalDevice::Size> TerminalDevice::size(std::int32_t shell, const std::filesystem::path& proc) {
    struct stat process {};
    if (shell <= 0 || ::stat((proc / std::to_string(shell)).c_str(), &process) != 0 || process.st_uid != ::getuid()) {
        return std::nullopt;
    }
    const auto tty = WezTermPanes::ttyName(shell, proc);
    if (!tty) {
        return std::nullopt;
    }
    // Only asked, never read: O_NOCTTY keeps it from becoming our controlling terminal,
    // O_NONBLOCK keeps a terminal with modem lines from holding the open.
    const int fd = ::open(tty->c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat device {};
    winsize size {};
    // Checked on the open descriptor, so the answers concern the very device that is asked, not
    // whatever the path may name later.
    const bool ok = ::fstat(fd, &device) == 0 && S_ISCHR(device.st_mode) && device.st_uid == ::getuid() &&
                    ::ioctl(fd, TIOCGWINSZ, &size) == 0;
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return Size{.lines = size.ws_row, .columns = size.ws_col, .width = size.ws_xpixel, .height = size.ws_ypixel};
}

protocol::GridSize TerminalDevice::withPixels(protocol::GridSize grid, const std::optional<Size>& device) {
    // A report with both area sides keeps its own pixels. A device with zero pixels or zero cells
    // changes nothing, which also rules out dividing by zero below.
    if ((grid.areaWidth > 0 && grid.areaHeight > 0) || !device || device->width <= 0 || device->height <= 0 ||
        device->lines <= 0 || device->columns <= 0) {
        return grid;
    }
    grid.areaWidth = device->width;
    grid.areaHeight = device->height;
    // Integer division drops the remainder, so 1283 / 80 gives 16; the full width stays in
    // areaWidth.
    grid.cellWidth = device->width / device->columns;
    grid.cellHeight = device->height / device->lines;
    return grid;
}

} // namespace quillfen::caret

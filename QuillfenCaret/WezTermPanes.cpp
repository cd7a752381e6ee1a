/*
 * Turns a cursor reported within one pane into a cursor in the grid of the whole tab. The
 * functions keep no state and fit together by their arguments: program and socketFolder supply the
 * command and socket folder for list, list passes the command's output to decode, and adjust finds
 * the shell's pane by the terminal that ttyName yields. One malformed pane makes decode reject the
 * whole listing, so adjust never computes a tab from part of its panes.
 */
#include "QuillfenCaret/WezTermPanes.hpp"

#include "platform/Subprocess.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/sysmacros.h>

namespace quillfen::caret {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The kernel's number for Unix 98 pseudo-terminals, /dev/pts/N.
bool isPtsMajor(unsigned major) { return major >= 136 && major <= 143; }

// A missing key and a value of another kind, such as 80.0 or a string, both give none, so 0
// remains a real value.
std::optional<std::int64_t> integer(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

std::optional<WezTermPanes::Pane> decodePane(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto size = object.find("size");
    if (size == object.end() || !size->is_object()) {
        return std::nullopt;
    }
    auto windowID = integer(object, "window_id");
    auto tabID = integer(object, "tab_id");
    auto leftCol = integer(object, "left_col");
    auto topRow = integer(object, "top_row");
    auto rows = integer(*size, "rows");
    auto cols = integer(*size, "cols");
    const auto zoomed = object.find("is_zoomed");
    if (!windowID || !tabID || !leftCol || !topRow || !rows || !cols || zoomed == object.end() || !zoomed->is_boolean()) {
        return std::nullopt;
    }
    WezTermPanes::Pane pane{*windowID, *tabID, {*rows, *cols}, *leftCol, *topRow, zoomed->get<bool>(), std::nullopt};
    // The terminal name alone may be absent or null. Such a pane still counts towards the tab's
    // extent in adjust, but can't be found there.
    const auto tty = object.find("tty_name");
    if (tty != object.end() && !tty->is_null()) {
        if (!tty->is_string()) {
            return std::nullopt;
        }
        pane.ttyName = tty->get<std::string>();
    }
    return pane;
}

// Stretches an extent to another cell count at the same cell size: 800 over 80 columns becomes
// 1610 over 161. An area of 0 or less gives 0; from must be above 0, which adjust checks before
// calling.
std::int64_t scaled(std::int64_t area, std::int64_t from, std::int64_t to) {
    if (area <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(static_cast<double>(area) / static_cast<double>(from) * static_cast<double>(to)));
}

} // namespace

std::optional<std::string> WezTermPanes::ttyName(std::int32_t shell, const fs::path& proc) {
    std::ifstream in(proc / std::to_string(shell) / "stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    // The command name may hold blanks and parentheses: fields restart after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long long ppid = 0, pgrp = 0, session = 0, ttyNr = 0;
    // After the name come state, parent, process group, session and terminal number, which is 0
    // for a process without a controlling terminal.
    if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr) || ttyNr <= 0) {
        return std::nullopt;
    }
    const auto device = static_cast<dev_t>(ttyNr);
    const unsigned major = ::major(device);
    const unsigned minor = ::minor(device);
    // The number packs major and minor: 34819 splits into 136 and 3, hence /dev/pts/3. Each
    // further major adds 256, so 137 with minor 5 is /dev/pts/261.
    if (isPtsMajor(major)) {
        return "/dev/pts/" + std::to_string((major - 136) * 256 + minor);
    }
    // Other terminals get their name from sysfs: the line DEVNAME=tty1 gives /dev/tty1. The prefix
    // is 8 characters long, and an empty name is passed over.
    std::ifstream uevent(fs::path("/sys/dev/char") / (std::to_string(major) + ":" + std::to_string(minor)) / "uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.starts_with("DEVNAME=") && line.size() > 8) {
            return "/dev/" + line.substr(8);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<WezTermPanes::Pane>> WezTermPanes::decode(std::string_view text) {
    // With exceptions turned off, broken text comes back as a discarded value instead of a throw.
    // An empty array is valid and gives an empty list, not none.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        return std::nullopt;
    }
    std::vector<Pane> panes;
    for (const auto& entry : root) {
        auto pane = decodePane(entry);
        if (!pane) {
            return std::nullopt;
        }
        panes.push_back(std::move(*pane));
    }
    return panes;
}

std::optional<fs::path> WezTermPanes::program(std::int32_t guiPID, const fs::path& proc) {
    std::error_code ec;
    // Only the folder of the link's target matters: /usr/bin/wezterm-gui gives /usr/bin/wezterm,
    // without a check that it exists.
    const fs::path exe = fs::read_symlink(proc / std::to_string(guiPID) / "exe", ec);
    if (ec || exe.empty()) {
        return std::nullopt;
    }
    return exe.parent_path() / "wezterm";
}

fs::path WezTermPanes::socketFolder(const fs::path& home, const std::optional<fs::path>& runtimeDir) {
    return runtimeDir ? *runtimeDir / "wezterm" : home / ".local/share/wezterm";
}

std::optional<std::vector<WezTermPanes::Pane>> WezTermPanes::list(std::int32_t guiPID, const fs::path& program,
                                                                  const fs::path& sockets,
                                                                  const platform::ProcessRunner& runner) {
    platform::SubprocessOptions options;
    options.argv = {program.string(), "cli", "--no-auto-start", "list", "--format", "json"};
    // Only the socket of that very instance; nothing else of ours leaks in.
    options.environment = std::vector<std::string>{
        "WEZTERM_UNIX_SOCKET=" + (sockets / ("gui-sock-" + std::to_string(guiPID))).string()};
    // A hung command line costs the caret queue half a second at most.
    options.deadline = std::chrono::milliseconds(500);
    options.stdoutLimit = 1024 * 1024;
    options.stderrLimit = 0;
    try {
        const auto result = runner.run(options);
        // Output cut at the limit counts as a failure, because the panes it lost would be missing
        // from the tab.
        if (!result.succeeded() || result.stdoutTruncated) {
            return std::nullopt;
        }
        return decode(result.stdoutData);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<protocol::GridCursor> WezTermPanes::adjust(const protocol::GridCursor& cursor, std::string_view tty,
                                                         const std::vector<Pane>& panes) {
    // A pane without a terminal name never equals tty.
    const auto own = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.ttyName == tty; });
    if (own == panes.end()) {
        return std::nullopt;
    }
    // A zoomed pane fills the tab, so its own grid is already the whole one.
    if (own->isZoomed) {
        return cursor;
    }
    // A pane carries no tab size, so the farthest right and bottom edges among the tab's panes
    // give it: 80 columns at 0 beside 80 columns at 81 make 161.
    std::int64_t tabColumns = 0;
    std::int64_t tabRows = 0;
    for (const auto& pane : panes) {
        if (pane.windowID == own->windowID && pane.tabID == own->tabID) {
            tabColumns = std::max(tabColumns, pane.leftCol + pane.size.cols);
            tabRows = std::max(tabRows, pane.topRow + pane.size.rows);
        }
    }
    const auto& g = cursor.size;
    if (tabColumns <= 0 || tabRows <= 0 || g.columns <= 0 || g.lines <= 0) {
        return std::nullopt;
    }
    // In that tab, column 5 of the right pane becomes 86. The area grows with the grid, which
    // keeps the size of a cell unchanged.
    protocol::GridCursor out = cursor;
    out.row = cursor.row + own->topRow;
    out.column = cursor.column + own->leftCol;
    out.size.lines = tabRows;
    out.size.columns = tabColumns;
    out.size.areaWidth = scaled(g.areaWidth, g.columns, tabColumns);
    out.size.areaHeight = scaled(g.areaHeight, g.lines, tabRows);
    return out;
}

} // namespace quillfen::caret

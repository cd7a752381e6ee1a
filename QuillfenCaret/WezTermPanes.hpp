#pragma once
#include "shell-protocol/ShellRecords.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::platform {
class ProcessRunner;
}

namespace quillfen::caret {

// WezTerm's panes as its command line lists them, to turn a shell's pane-local cursor
// into a cursor in the whole tab's grid.
struct WezTermPanes {
    struct Pane {
        struct Size {
            std::int64_t rows = 0;
            std::int64_t cols = 0;
            bool operator==(const Size&) const = default;
        };
        std::int64_t windowID = 0;
        std::int64_t tabID = 0;
        Size size;
        std::int64_t leftCol = 0;
        std::int64_t topRow = 0;
        bool isZoomed = false;
        std::optional<std::string> ttyName;
        bool operator==(const Pane&) const = default;
    };

    // The controlling terminal of a process as "/dev/..."; none without one.
    static std::optional<std::string> ttyName(std::int32_t shell, const std::filesystem::path& proc = "/proc");
    // The JSON array of panes; none when it is not one or a pane lacks a required key.
    static std::optional<std::vector<Pane>> decode(std::string_view json);
    // Where WezTerm on Linux keeps its GUI sockets: "wezterm" in the runtime folder when
    // there is one, else ~/.local/share/wezterm.
    static std::filesystem::path socketFolder(const std::filesystem::path& home,
                                              const std::optional<std::filesystem::path>& runtimeDir);
    // Asks the WezTerm of guiPID through its own socket in that folder; none on any failure.
    static std::optional<std::vector<Pane>> list(std::int32_t guiPID, const std::filesystem::path& program,
                                                 const std::filesystem::path& sockets,
                                                 const platform::ProcessRunner& runner);
    static std::optional<protocol::GridCursor> adjust(const protocol::GridCursor& cursor, std::string_view tty,
                                                      const std::vector<Pane>& panes);
    // The command-line program beside a WezTerm GUI process's executable.
    static std::optional<std::filesystem::path> program(std::int32_t guiPID, const std::filesystem::path& proc = "/proc");
};

} // namespace quillfen::caret

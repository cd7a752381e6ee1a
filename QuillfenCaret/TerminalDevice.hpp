#pragma once
#include "shell-protocol/ShellRecords.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillfen::caret {

// The size a shell's terminal device holds: cells and, where the terminal fills them in,
// the text area in pixels. Many terminals keep the pixels there, so the shell need not
// ask the terminal for them.
struct TerminalDevice {
    struct Size {
        std::int64_t lines = 0;
        std::int64_t columns = 0;
        std::int64_t width = 0; // pixels
        std::int64_t height = 0;
        bool operator==(const Size&) const = default;
    };

    // The size of the controlling terminal of a shell of this user; none for another
    // user's shell, a shell without a terminal, or a device that cannot be asked.
    static std::optional<Size> size(std::int32_t shell, const std::filesystem::path& proc = "/proc");

    // A grid size without the text area in pixels takes it from the device, when the
    // device has it; otherwise the size stays as it is.
    static protocol::GridSize withPixels(protocol::GridSize grid, const std::optional<Size>& device);
};

} // namespace quillfen::caret

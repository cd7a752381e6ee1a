#pragma once
#include "QuillfenCaret/GridLayout.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen::caret {

// How the caret of one application is found; the case order is the tag order.
struct CaretStrategy {
    struct AxOrGrid { GridLayout layout; bool operator==(const AxOrGrid&) const = default; };
    struct Grid { GridLayout layout; bool operator==(const Grid&) const = default; };
    struct Surface { GridLayout layout; bool operator==(const Surface&) const = default; };
    struct Ax { bool operator==(const Ax&) const = default; };
    struct Xterm { bool operator==(const Xterm&) const = default; };
    struct Input { bool operator==(const Input&) const = default; };
    struct InputMethod { bool operator==(const InputMethod&) const = default; };
    struct Probe { bool operator==(const Probe&) const = default; };
    struct Unsupported { bool operator==(const Unsupported&) const = default; };
    using Value = std::variant<AxOrGrid, Grid, Surface, Ax, Xterm, Input, InputMethod, Probe, Unsupported>;

    Value value = Probe{};

    template <class T>
    const T* get() const { return std::get_if<T>(&value); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    // The strategies that yield nothing without accessibility access.
    bool needsAccessibility() const { return is<Surface>() || is<Ax>() || is<Xterm>() || is<Input>(); }
    bool operator==(const CaretStrategy&) const = default;
};

// One terminal application the system knows.
struct TerminalApp {
    std::string name;
    std::vector<std::string> bundleIDs;
    CaretStrategy strategy;
    std::optional<std::string> note;
    // How the application shows itself on Linux: its X11 WM_CLASS class names and the
    // file names of its executables. Not part of the row's identity.
    std::vector<std::string> linuxIDs;

    const std::string& id() const { return bundleIDs.front(); }
};

// The rows, built once on first use.
struct TerminalTable {
    static const std::vector<TerminalApp>& all();
    static const std::map<std::string, CaretStrategy, std::less<>>& byBundleID();
    // probe for an absent or unknown identifier; exact comparison.
    static CaretStrategy strategy(const std::optional<std::string>& bundleID);
    // The bundle identifier of the row whose Linux identities hold the window class or,
    // failing that, the executable's file name.
    static std::optional<std::string> bundleID(std::string_view windowClass, std::string_view executableName);
};

} // namespace quillfen::caret

/*
 * Answers which windows a process has on screen and which application is in front or holds the
 * focus, by asking the X server afresh on each call. Only the root window and the interned atoms
 * are kept between calls. windows filters the window manager's stacking list by process and
 * visibility, and gridWindow picks from its result. frontmost and focused find a window in
 * different ways, then share application, which turns it into a process and looks that up in the
 * terminal table.
 */
#include "QuillfenCaret/WindowList.hpp"
#include "QuillfenCaret/TerminalTable.hpp"
#include "QuillfenUI/WindowTraits.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "QuillfenCaret/XcbConnection.hpp"

namespace quillfen::caret {

// Relies on windows running front to back, so the frontmost match wins. A cell is taken to be at
// least one point in each direction: a grid of 80 columns and 24 lines accepts a window of 800 by
// 600 but not one of 60 by 600.
std::optional<WindowList::Window> WindowList::gridWindow(std::int32_t pid, const protocol::GridCursor& cursor) const {
    for (const auto& window : windows(pid)) {
        if (window.layer == 0 && window.bounds.width >= static_cast<double>(cursor.size.columns) &&
            window.bounds.height >= static_cast<double>(cursor.size.lines)) {
            return window;
        }
    }
    return std::nullopt;
}

namespace {

// EWMH as the window manager keeps it on the root window: stacking order bottom to top,
// the active window, and each client's pid, class and state.
class X11WindowList final : public WindowList {
public:
    explicit X11WindowList(xcb_connection_t* connection) : c_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        constexpr std::array names{"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_STATE",
                                   "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN"};
        std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
        // All requests go out before the first reply is awaited, so the six names cost about one
        // round trip instead of six.
        for (size_t i = 0; i < names.size(); ++i) {
            cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(names[i])), names[i]);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            auto answer = xcb::reply(xcb_intern_atom_reply(c_, cookies[i], nullptr));
            // An atom that couldn't be had stays none, and words then returns an empty list for it
            // without asking the server.
            atoms_[i] = answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        }
    }
    ~X11WindowList() override { xcb_disconnect(c_); }

    std::vector<Window> windows(std::int32_t ownerPID) const override {
        std::vector<Window> result;
        auto stacking = words(root_, atom(clientListStacking), XCB_ATOM_WINDOW);
        // The property lists the bottom window first, while callers expect the front one first.
        std::reverse(stacking.begin(), stacking.end());
        for (const auto id : stacking) {
            const auto pid = words(id, atom(wmPid), XCB_ATOM_CARDINAL);
            // A window that doesn't state its process can't be matched to an owner and is left
            // out.
            if (pid.size() != 1 || static_cast<std::int32_t>(pid[0]) != ownerPID || !viewable(id)) {
                continue;
            }
            const auto states = words(id, atom(wmState), XCB_ATOM_ATOM);
            if (std::find(states.begin(), states.end(), atom(stateHidden)) != states.end()) {
                continue;
            }
            auto bounds = rootBounds(id);
            // The window may vanish between these requests; it is then skipped and the rest of the
            // list still stands.
            if (!bounds) {
                continue;
            }
            const bool above = std::find(states.begin(), states.end(), atom(stateAbove)) != states.end();
            // Windows kept above get the floating level, which makes gridWindow pass over them.
            result.push_back({.bounds = *bounds, .layer = above ? ui::WindowTraits::floating : 0});
        }
        return result;
    }

    std::optional<Front> frontmost() const override {
        const auto active = words(root_, atom(activeWindow), XCB_ATOM_WINDOW);
        if (active.size() != 1 || active[0] == XCB_WINDOW_NONE) {
            return std::nullopt;
        }
        return application(active[0]);
    }

    // The server's focus rather than the window manager's record of it: the manager
    // updates that only after the application has seen the focus come.
    std::optional<Front> focused() const override {
        auto focus = xcb::reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        xcb_window_t window = focus ? focus->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        // The focus may rest on a child of the application's window.
        while (window != XCB_WINDOW_NONE && window != static_cast<xcb_window_t>(XCB_INPUT_FOCUS_POINTER_ROOT) && window != root_) {
            if (auto front = application(window)) {
                return front;
            }
            auto tree = xcb::reply(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
            window = tree ? tree->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        }
        return std::nullopt;
    }

private:
    // The order must match the names in the constructor, since these values index atoms_.
    enum Atom { clientListStacking, activeWindow, wmPid, wmState, stateAbove, stateHidden };

    // The application of a client window, which names its process.
    std::optional<Front> application(xcb_window_t window) const {
        const auto pid = words(window, atom(wmPid), XCB_ATOM_CARDINAL);
        if (pid.size() != 1 || pid[0] == 0) {
            return std::nullopt;
        }
        Front front;
        front.pid = static_cast<std::int32_t>(pid[0]);
        front.windowClass = windowClass(window);
        std::error_code ec;
        // An unreadable link leaves the executable empty instead of throwing, and the window class
        // can still identify the terminal.
        front.executable = std::filesystem::read_symlink("/proc/" + std::to_string(front.pid) + "/exe", ec).filename().string();
        front.bundleID = TerminalTable::bundleID(front.windowClass, front.executable);
        return front;
    }
    xcb_atom_t atom(Atom a) const { return atoms_[a]; }

    // Reads a property made of 32-bit values, up to 4096 of them. A missing property, another type
    // or another format gives an empty list, so callers need only check the size.
    std::vector<std::uint32_t> words(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        std::vector<std::uint32_t> out;
        if (property == XCB_ATOM_NONE) {
            return out;
        }
        auto answer = xcb::reply(xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 4096), nullptr));
        if (!answer || answer->format != 32 || answer->type != type) {
            return out;
        }
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
        // The length is in bytes: 12 bytes are three values.
        out.assign(data, data + xcb_get_property_value_length(answer.get()) / 4);
        return out;
    }

    std::string windowClass(xcb_window_t window) const {
        auto answer = xcb::reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024), nullptr));
        if (!answer || answer->format != 8) {
            return {};
        }
        // Instance name, NUL, class name, NUL.
        const std::string value(static_cast<const char*>(xcb_get_property_value(answer.get())),
                                static_cast<size_t>(xcb_get_property_value_length(answer.get())));
        const auto cut = value.find('\0');
        if (cut == std::string::npos) {
            return {};
        }
        // For the bytes xterm, NUL, XTerm, NUL the cut is at 5 and the class starts at 6. Reading
        // it as a C string drops the closing NUL and copes with its absence.
        return std::string(value.c_str() + cut + 1);
    }

    bool viewable(xcb_window_t window) const {
        auto answer = xcb::reply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        // Viewable means that the window and all its ancestors are mapped, so a client inside an
        // unmapped frame doesn't count.
        return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::optional<Rect> rootBounds(xcb_window_t window) const {
        auto geometry = xcb::reply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        // The geometry's own position is relative to the parent, which may be the window manager's
        // frame. Translating the window's corner 0,0 gives its place on the root.
        auto origin = xcb::reply(xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
        if (!geometry || !origin) {
            return std::nullopt;
        }
        return Rect{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                    static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    std::array<xcb_atom_t, 6> atoms_{};
};

} // namespace

std::unique_ptr<WindowList> WindowList::x11() { return xcb::withOwnConnection<WindowList, X11WindowList>(); }

} // namespace quillfen::caret

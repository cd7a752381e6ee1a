#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

namespace quillfen::bench {

namespace popupwindow {

template <typename T> struct Free {
    void operator()(T* p) const { std::free(p); }
};

inline xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    std::unique_ptr<xcb_intern_atom_reply_t, Free<xcb_intern_atom_reply_t>> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

inline std::vector<std::uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, Free<xcb_get_property_reply_t>> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

inline bool ofApp(xcb_connection_t* c, xcb_window_t window, pid_t app) {
    const auto pid = property(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return !pid.empty() && static_cast<pid_t>(pid.front()) == app;
}

} // namespace popupwindow

// The completion popup's window of the app with this pid. Builds whose popup the window
// manager manages have it as their one window in the manager's list; later ones make it a
// window of their own on the root, of the type of a completion list.
inline std::optional<xcb_window_t> findPopupWindow(xcb_connection_t* c, pid_t app) {
    using namespace popupwindow;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const auto window : property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        if (ofApp(c, window, app)) {
            return window;
        }
    }
    std::unique_ptr<xcb_query_tree_reply_t, Free<xcb_query_tree_reply_t>> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t combo = atom(c, "_NET_WM_WINDOW_TYPE_COMBO");
    const auto* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto types = property(c, children[i], type, XCB_ATOM_ATOM);
        if (!types.empty() && types.front() == combo && ofApp(c, children[i], app)) {
            return children[i];
        }
    }
    return std::nullopt;
}

} // namespace quillfen::bench

#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <xcb/xcb.h>

// What the X11 watchers share: replies freed with the C allocator, atoms by name, and a
// connection of their own to the display.
namespace quillfen::caret::xcb {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* p) {
    return Reply<T>(p, &std::free);
}

inline xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    auto answer = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A `Made` over a connection of its own, which it then owns; none without a display.
template <class Base, class Made>
std::unique_ptr<Base> withOwnConnection() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<Made>(connection);
}

} // namespace quillfen::caret::xcb

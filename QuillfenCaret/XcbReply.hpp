#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

// What the X11 readers of this module share: xcb's replies are malloc'd and freed by the
// caller, and atoms are asked for by name.
namespace quillfen::caret::xcb {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* p) {
    return Reply<T>(p, &std::free);
}

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto answer = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                              nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The first 32-bit value of a property (a window of _NET_ACTIVE_WINDOW, the number of
// _NET_WM_PID); 0 when it is unset or of another kind.
inline std::uint32_t cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto answer = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
}

} // namespace quillfen::caret::xcb

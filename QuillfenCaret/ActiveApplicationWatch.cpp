/*
 * Watches the X11 root window for changes of _NET_ACTIVE_WINDOW and calls onActivate when another
 * application comes to the front. The constructor subscribes and remembers who is in front; after
 * that the owner waits on fd() and calls dispatch(), which drains the events, asks the server
 * afresh and compares the answer with the remembered one. The event only says that something
 * changed: window and process are read from properties each time.
 */
#include "QuillfenCaret/ActiveApplicationWatch.hpp"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace quillfen::caret {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* p) {
    return Reply<T>(p, &std::free);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // 0 for only_if_exists makes the server create a missing name, so the atom is valid even
    // before a window manager has used it.
    auto answer = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                              nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Who is in front: the process of the active window, or the window itself.
struct Front {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::uint32_t pid = 0;
    // A pid of 0 means unknown. Two windows of pid 500 are one application; if either pid is 0,
    // only the same window counts as the same application.
    bool sameApplication(const Front& other) const {
        return pid && other.pid ? pid == other.pid : window == other.window;
    }
};

class X11ActiveApplicationWatch final : public ActiveApplicationWatch {
public:
    explicit X11ActiveApplicationWatch(xcb_connection_t* connection) : c_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        activeAtom_ = atom(c_, "_NET_ACTIVE_WINDOW");
        pidAtom_ = atom(c_, "_NET_WM_PID");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        // Read after the mask is set: no change in between is missed.
        front_ = front();
    }
    ~X11ActiveApplicationWatch() override { xcb_disconnect(c_); }

    int fd() const override { return xcb_get_file_descriptor(c_); }

    void dispatch() override {
        // The replies read while asking who is in front may bring queued events along:
        // those are read too before waiting for the socket again.
        for (bool fromSocket = true; takeActiveChange(fromSocket); fromSocket = false) {
            const Front now = front();
            // Nothing in front (a window closing, the desktop clicked) is no application.
            if (now.window == XCB_WINDOW_NONE) {
                // front_ keeps the last application, so going from it to nothing and back to it
                // makes no call.
                continue;
            }
            const bool other = !now.sameApplication(front_);
            front_ = now;
            if (other && onActivate) {
                onActivate();
            }
        }
    }

private:
    bool takeActiveChange(bool fromSocket) {
        bool changed = false;
        // Drains the events before answering, so several changes in a row lead to one question.
        // The mask 0x7f removes the bit that marks events sent by other clients.
        while (auto event = reply(fromSocket ? xcb_poll_for_event(c_) : xcb_poll_for_queued_event(c_))) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                changed |= notify->window == root_ && notify->atom == activeAtom_;
            }
        }
        return changed;
    }

    std::uint32_t cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        auto answer =
            reply(xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 1), nullptr));
        // A missing property answers with format 0; one 32-bit item has a value length of 4 bytes.
        // A failed request gives 0 too, for instance when the window has closed since its id was
        // read.
        if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) {
            return 0;
        }
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
    }

    Front front() const {
        Front now;
        now.window = cardinal(root_, activeAtom_, XCB_ATOM_WINDOW);
        if (now.window != XCB_WINDOW_NONE) {
            now.pid = cardinal(now.window, pidAtom_, XCB_ATOM_CARDINAL);
        }
        return now;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    Front front_;
};

} // namespace

std::unique_ptr<ActiveApplicationWatch> ActiveApplicationWatch::x11() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        // xcb_connect reports failure through a connection in an error state, which still has to
        // be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<X11ActiveApplicationWatch>(connection);
}

} // namespace quillfen::caret

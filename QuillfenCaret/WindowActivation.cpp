/*
 * Reads the active window from the root window's property and asks the window manager to change
 * it, both through one atom interned at construction. The request isn't awaited: activate returns
 * once it is sent, and only a later isActive shows whether the window manager followed it.
 */
#include "QuillfenCaret/WindowActivation.hpp"

#include "QuillfenCaret/XcbConnection.hpp"

namespace quillfen::caret {
namespace {

class X11WindowActivation final : public WindowActivation {
public:
    // Takes over the connection; the destructor closes it.
    explicit X11WindowActivation(xcb_connection_t* connection) : c_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        activeAtom_ = xcb::atom(c_, "_NET_ACTIVE_WINDOW");
    }
    ~X11WindowActivation() override { xcb_disconnect(c_); }

    bool isActive(std::uint32_t window) override { return window != XCB_WINDOW_NONE && activeWindow() == window; }

    void activate(std::uint32_t window) override {
        // Source indication 2: a pager's request, made for the user. An application's own
        // (1) may be refused when the user was busy elsewhere.
        constexpr std::uint32_t fromPager = 2;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeAtom_;
        event.data.data32[0] = fromPager;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = XCB_WINDOW_NONE;
        // The window manager is the client that selects these substructure events on the root, so
        // this mask is what brings the message to it.
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        // Without the flush the request could stay in the client's output buffer.
        xcb_flush(c_);
    }

private:
    xcb_window_t activeWindow() const {
        auto answer = xcb::reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // The length is in bytes, so 4 is one window id. A missing property has format 0 and
        // counts as no active window.
        if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) {
            return XCB_WINDOW_NONE;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(answer.get()));
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<WindowActivation> WindowActivation::x11() {
    return xcb::withOwnConnection<WindowActivation, X11WindowActivation>();
}

} // namespace quillfen::caret

/*
 * Follows the window that is active when followActive is called and reports when it loses or
 * regains that place, moves, changes size or disappears. The X server's events serve only as
 * hints: dispatch gathers a batch into flags, and apply then asks the server for the present state
 * and compares it with the remembered bounds and away flag. A burst of events thus shrinks to the
 * changes that still hold. Until followActive has found a window, and again after stop, events are
 * read but nothing is reported.
 */
#include "QuillfenCaret/WindowWatch.hpp"

#include <optional>
#include <vector>

#include "QuillfenCaret/XcbConnection.hpp"

namespace quillfen::caret {
namespace {

using xcb::reply;

// Equality covers place and size together, which lets reportPlace drop events that changed
// neither.
struct Bounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Bounds&) const = default;
};

// Its own connection: the event masks it selects on the root and on the followed window
// are per client, so they never replace those of the app's toolkit.
class X11WindowWatch final : public WindowWatch {
public:
    explicit X11WindowWatch(xcb_connection_t* connection) : c_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        constexpr char name[] = "_NET_ACTIVE_WINDOW";
        auto atom = reply(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
        activeAtom_ = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        // Property changes on the root announce a new active window; the followed window's own
        // events are selected in followActive.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~X11WindowWatch() override { xcb_disconnect(c_); }

    std::uint32_t followActive() override {
        const xcb_window_t active = activeWindow();
        if (active != window_) {
            // Clears the event mask on the previous window first, so that it sends no more events
            // to this connection. When the same window is still active, only its bounds and the
            // away flag are refreshed.
            stop();
            if (active != XCB_WINDOW_NONE) {
                // This mask delivers the configure, unmap and destroy events that note looks for.
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c_, active, XCB_CW_EVENT_MASK, &mask);
                window_ = active;
            }
        }
        // Asked after the mask is set: no change in between is missed.
        bounds_ = bounds(window_);
        away_ = false;
        xcb_flush(c_);
        return window_;
    }

    void stop() override {
        if (window_ != XCB_WINDOW_NONE) {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &none);
            xcb_flush(c_);
        }
        window_ = XCB_WINDOW_NONE;
        bounds_.reset();
        away_ = false;
    }

    std::uint32_t followed() const override { return window_; }
    // The descriptor belongs to the connection, so the caller may wait on it but must not close
    // it.
    int fd() const override { return xcb_get_file_descriptor(c_); }

    void dispatch() override {
        // The round trips below may queue events that the descriptor no longer signals:
        // read until a pass finds none.
        for (bool any = true; any;) {
            any = false;
            // The flags start afresh in each pass: ten configure events read together lead to at
            // most one report of a move or resize.
            Seen seen;
            while (auto event = reply(xcb_poll_for_event(c_))) {
                any = true;
                note(*event, seen);
            }
            if (any) {
                apply(seen);
            }
        }
    }

private:
    struct Seen {
        bool activeChanged = false;
        bool configured = false;
        bool unmapped = false;
        bool destroyed = false;
    };

    void note(const xcb_generic_event_t& event, Seen& seen) const {
        // The top bit marks events sent by another client, such as a window manager's own
        // configure notice; masking it off treats both kinds alike.
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            seen.activeChanged = seen.activeChanged || (e.window == root_ && e.atom == activeAtom_);
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            seen.configured = seen.configured || reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window_;
            break;
        case XCB_UNMAP_NOTIFY:
            seen.unmapped = seen.unmapped || reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == window_;
            break;
        case XCB_DESTROY_NOTIFY:
            seen.destroyed = seen.destroyed || reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_;
            break;
        // Errors from requests sent without a check arrive in this queue too, with type 0, and end
        // here. Clearing the mask of a destroyed window can cause one.
        default:
            break;
        }
    }

    void apply(const Seen& seen) {
        if (window_ == XCB_WINDOW_NONE) {
            return;
        }
        // Destruction overrides whatever else the batch held. Stopping comes before the report, so
        // the handler already finds followed() empty.
        if (seen.destroyed) {
            stop();
            report(Change::deactivated);
            return;
        }
        if (seen.configured) {
            reportPlace();
        }
        // Minimised: away until it is active again.
        bool away = seen.unmapped || away_;
        if (seen.activeChanged) {
            // A change of the active window settles the matter in both directions, overriding the
            // unmap flag and the earlier state.
            away = activeWindow() != window_;
        }
        // Only a transition is reported: a window that is unmapped and then also loses its active
        // place gives one deactivated, not two.
        if (away != away_) {
            away_ = away;
            report(away ? Change::deactivated : Change::activated);
        }
    }

    void report(Change change) {
        if (onChange) {
            onChange(change);
        }
    }

    void reportPlace() {
        const auto now = bounds(window_);
        // Without both the old and the new bounds there is nothing to compare, and the remembered
        // ones stay as they are.
        if (!now || !bounds_ || *now == *bounds_) {
            return;
        }
        // A resize takes precedence: going from 800 by 600 at 100,100 to 820 by 600 at 120,100
        // reports resized alone, while the same shift at the old size reports moved.
        const bool resized = now->width != bounds_->width || now->height != bounds_->height;
        bounds_ = now;
        report(resized ? Change::resized : Change::moved);
    }

    xcb_window_t activeWindow() const {
        if (activeAtom_ == XCB_ATOM_NONE) {
            return XCB_WINDOW_NONE;
        }
        auto r = reply(xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) {
            return XCB_WINDOW_NONE;
        }
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
    }

    // In root coordinates: a move of the window manager's frame moves the client too.
    std::optional<Bounds> bounds(xcb_window_t window) const {
        if (window == XCB_WINDOW_NONE) {
            return std::nullopt;
        }
        auto geometry = reply(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        auto origin = reply(xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr));
        if (!geometry || !origin) {
            return std::nullopt;
        }
        // Only the size comes from the geometry, whose position is relative to the parent window.
        return Bounds{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::optional<Bounds> bounds_;
    // True once the followed window has been reported as deactivated, until it is active again or
    // followActive or stop resets it.
    bool away_ = false;
};

} // namespace

std::unique_ptr<WindowWatch> WindowWatch::x11() { return xcb::withOwnConnection<WindowWatch, X11WindowWatch>(); }

} // namespace quillfen::caret

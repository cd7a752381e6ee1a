#include "QuillfenCaret/AtSpiAccessibility.hpp"

#include <atspi/atspi.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace quillfen::caret {

namespace {

// A focused element deeper than this, or further than this many elements into the
// search, is not a terminal's input.
constexpr int maxDepth = 40;
constexpr int maxVisited = 2000;

// Owns one GLib reference.
template <class T>
struct Ref {
    T* object = nullptr;
    Ref() = default;
    explicit Ref(T* o) : object(o) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~Ref() {
        if (object) {
            g_object_unref(object);
        }
    }
    explicit operator bool() const { return object != nullptr; }
};

// Errors are answers of "no value"; the text is of no use to the locator.
struct Error {
    GError* error = nullptr;
    ~Error() {
        if (error) {
            g_error_free(error);
        }
    }
    GError** out() { return &error; }
    bool failed() const { return error != nullptr; }
};

// On a failed call the library still returns a rectangle, of no meaning.
std::optional<Rect> takeRect(AtspiRect* rect, const Error& error) {
    if (!rect || error.failed()) {
        g_free(rect);
        return std::nullopt;
    }
    Rect out{static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
             static_cast<double>(rect->height)};
    g_free(rect);
    return out;
}

// The AX role names the locator's searches know.
std::optional<std::string> roleName(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_SCROLL_PANE: return "AXScrollArea";
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION: return "AXGroup";
    case ATSPI_ROLE_DOCUMENT_WEB: return "AXWebArea";
    case ATSPI_ROLE_ENTRY: return "AXTextField";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_TERMINAL: return "AXTextArea";
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return "AXWindow";
    case ATSPI_ROLE_SPLIT_PANE: return "AXSplitGroup";
    case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
    default: return std::nullopt;
    }
}

class Service;

class Element final : public AXElement {
public:
    // Takes over one reference of object.
    Element(std::shared_ptr<Service> service, AtspiAccessible* object) : service_(std::move(service)), object_(object) {}
    ~Element() override;

    std::optional<AXValue> attribute(std::string_view name) override;
    std::optional<AXValue> attribute(std::string_view name, const TextRange& parameter) override;
    // Nothing here is switched on per application: toolkits follow the bus's own flag.
    bool set(std::string_view, bool) override { return false; }

private:
    bool hasState(AtspiAccessible* object, AtspiStateType state) const;
    std::vector<Ref<AtspiAccessible>> children(AtspiAccessible* object) const;
    AtspiAccessible* findFocused(AtspiAccessible* object, int depth, int& visited) const;
    std::optional<AXValue> focusedElement();
    std::optional<AXValue> activeWindow();
    std::optional<AXValue> selectedRange();
    std::optional<AXValue> classList();
    AXElementRef wrap(AtspiAccessible* object) const { return std::make_shared<Element>(service_, object); }

    std::shared_ptr<Service> service_;
    AtspiAccessible* object_;
};

class Service final : public std::enable_shared_from_this<Service> {
public:
    explicit Service(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    std::recursive_mutex lock;

    // One entry into the library, under the lock: its time limit starts, and whatever
    // buses it opened are taken off the main thread's context when it ends.
    struct Call {
        Service& service;
        explicit Call(Service& s) : service(s) { service.startCall(); }
        ~Call() { service.rehome(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
    };

    // The last answer of the bus's flag, with the library started.
    bool trusted() const { return enabled_.load() && connected_.load(); }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // One call of ours may make many of the library's: all of them share one timeout.
    void startCall() { deadline_ = std::chrono::steady_clock::now() + timeout_; }
    bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }
    // The library attaches each application's own bus, opened while the tree is read, to
    // the default main context. The app's main thread runs Qt's own loop and leaves that
    // context alone; anything else in the process that iterated it would dispatch the bus
    // without our lock. Setting a context moves every known application's bus to it, but
    // setting the current one does nothing: so away to a spare one and back.
    void rehome() {
        if (privateContext_) {
            atspi_set_main_context(spareContext_);
            atspi_set_main_context(privateContext_);
        }
    }

    int remainingMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::int64_t>(left.count(), 1));
    }

    // Off the main thread: the library's start-up waits on the bus.
    void refresh(bool on) {
        if (on && !connected_.load()) {
            std::lock_guard guard(lock);
            connect();
        }
        enabled_.store(on);
    }

    AXElementRef application(std::int32_t pid) {
        std::lock_guard guard(lock);
        if (!trusted()) {
            return nullptr;
        }
        Call call(*this);
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop) {
            return nullptr;
        }
        Error error;
        const int count = atspi_accessible_get_child_count(desktop.object, error.out());
        for (int i = 0; !error.failed() && i < count && !expired(); ++i) {
            Error childError;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop.object, i, childError.out());
            if (!child) {
                continue;
            }
            if (processID(child) == static_cast<std::uint32_t>(pid)) {
                // The tree changes under us between lookups: read states afresh.
                atspi_accessible_clear_cache(child);
                return std::make_shared<Element>(shared_from_this(), child);
            }
            g_object_unref(child);
        }
        return nullptr;
    }

private:
    // The library's own way waits on the bus without a limit.
    std::optional<std::uint32_t> processID(AtspiAccessible* application) const {
        const AtspiApplication* app = application->parent.app;
        DBusConnection* bus = atspi_get_a11y_bus();
        if (!app || !app->bus_name || !bus) {
            return std::nullopt;
        }
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                         "GetConnectionUnixProcessID");
        if (!call) {
            return std::nullopt;
        }
        const char* name = app->bus_name;
        std::optional<std::uint32_t> out;
        DBusError error;
        dbus_error_init(&error);
        if (dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
            if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, remainingMs(), &error)) {
                dbus_uint32_t pid = 0;
                if (dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID)) {
                    out = pid;
                }
                dbus_message_unref(reply);
            }
        }
        dbus_error_free(&error);
        dbus_message_unref(call);
        return out;
    }

    // The library's start-up can run once per process: a failed one leaves it without a
    // bus for good, so it is tried only once the bus has said accessibility is on.
    void connect() {
        if (connected_.load() || failed_) {
            return;
        }
        atspi_set_timeout(static_cast<gint>(timeout_.count()), static_cast<gint>(timeout_.count()));
        const int r = atspi_init();
        if (r != 0 && r != 1) {
            failed_ = true;
            return;
        }
        // The library hooks its bus into the default main context, which the app's main
        // thread runs; a private one nobody iterates keeps every call on our own thread.
        privateContext_ = g_main_context_new();
        spareContext_ = g_main_context_new();
        atspi_set_main_context(privateContext_);
        const bool connected = atspi_get_a11y_bus() != nullptr;
        failed_ = !connected;
        connected_.store(connected);
    }

    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
    GMainContext* privateContext_ = nullptr;
    GMainContext* spareContext_ = nullptr;
    bool failed_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<bool> enabled_{false};
};

// Reads the session bus's accessibility flag now and then on its own thread and
// connection, so that asking whether we are trusted never waits on the bus or on a
// lookup holding the library's lock.
class TrustWatch {
public:
    static constexpr std::chrono::seconds interval{1};

    explicit TrustWatch(std::shared_ptr<Service> service)
        : thread_([service = std::move(service)](std::stop_token stop) { run(*service, stop); }) {}

private:
    static void run(Service& service, const std::stop_token& stop) {
        sd_bus* session = nullptr;
        std::mutex mutex;
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            service.refresh(enabled(session, service.timeout()));
            std::unique_lock guard(mutex);
            wake.wait_for(guard, stop, interval, [] { return false; });
        }
        if (session) {
            sd_bus_flush_close_unref(session);
        }
    }

    // The session bus's accessibility bus answers and has accessibility turned on.
    static bool enabled(sd_bus*& session, std::chrono::milliseconds timeout) {
        if (session && !sd_bus_is_open(session)) {
            sd_bus_flush_close_unref(session);
            session = nullptr;
        }
        if (!session) {
            if (sd_bus_open_user(&session) < 0) {
                session = nullptr;
                return false;
            }
            sd_bus_set_method_call_timeout(session, static_cast<std::uint64_t>(timeout.count()) * 1000);
        }
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int on = 0;
        const int r = sd_bus_get_property_trivial(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled",
                                                  &error, 'b', &on);
        sd_bus_error_free(&error);
        return r >= 0 && on != 0;
    }

    std::jthread thread_;
};

Element::~Element() {
    std::lock_guard guard(service_->lock);
    g_object_unref(object_);
}

bool Element::hasState(AtspiAccessible* object, AtspiStateType state) const {
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.object, state);
}

std::vector<Ref<AtspiAccessible>> Element::children(AtspiAccessible* object) const {
    std::vector<Ref<AtspiAccessible>> out;
    Error error;
    const int count = atspi_accessible_get_child_count(object, error.out());
    for (int i = 0; !error.failed() && i < count && !service_->expired(); ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, error.out())) {
            out.emplace_back(child);
        }
    }
    return out;
}

// Depth first through what is showing; large managed lists (tables, long lists) are
// left out, since a shell's input is never one of their cells.
AtspiAccessible* Element::findFocused(AtspiAccessible* object, int depth, int& visited) const {
    if (depth > maxDepth || ++visited > maxVisited || service_->expired()) {
        return nullptr;
    }
    if (depth > 0 && hasState(object, ATSPI_STATE_FOCUSED)) {
        return static_cast<AtspiAccessible*>(g_object_ref(object));
    }
    if (depth > 0 && (!hasState(object, ATSPI_STATE_SHOWING) || hasState(object, ATSPI_STATE_MANAGES_DESCENDANTS))) {
        return nullptr;
    }
    for (auto& child : children(object)) {
        if (AtspiAccessible* found = findFocused(child.object, depth + 1, visited)) {
            return found;
        }
    }
    return nullptr;
}

std::optional<AXValue> Element::focusedElement() {
    int visited = 0;
    // The active window first, where the focus is when the application is in front.
    auto windows = children(object_);
    std::stable_partition(windows.begin(), windows.end(),
                          [&](const Ref<AtspiAccessible>& w) { return hasState(w.object, ATSPI_STATE_ACTIVE); });
    for (auto& window : windows) {
        if (service_->expired()) {
            break;
        }
        if (hasState(window.object, ATSPI_STATE_FOCUSED)) {
            return wrap(static_cast<AtspiAccessible*>(g_object_ref(window.object)));
        }
        if (AtspiAccessible* found = findFocused(window.object, 1, visited)) {
            return wrap(found);
        }
    }
    return std::nullopt;
}

std::optional<AXValue> Element::activeWindow() {
    for (auto& window : children(object_)) {
        if (hasState(window.object, ATSPI_STATE_ACTIVE)) {
            return wrap(static_cast<AtspiAccessible*>(g_object_ref(window.object)));
        }
    }
    return std::nullopt;
}

// The selection when there is one, else the caret as an empty range.
std::optional<AXValue> Element::selectedRange() {
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object_));
    if (!text) {
        return std::nullopt;
    }
    Error error;
    const gint selections = atspi_text_get_n_selections(text.object, error.out());
    if (!error.failed() && selections > 0) {
        Error selectionError;
        if (AtspiRange* range = atspi_text_get_selection(text.object, 0, selectionError.out())) {
            const TextRange out{range->start_offset, range->end_offset - range->start_offset};
            g_free(range);
            if (out.length > 0) {
                return out;
            }
        }
    }
    Error caretError;
    const gint caret = atspi_text_get_caret_offset(text.object, caretError.out());
    if (caretError.failed() || caret < 0) {
        return std::nullopt;
    }
    return TextRange{caret, 0};
}

// Web toolkits name an element's HTML classes in its "class" attribute.
std::optional<AXValue> Element::classList() {
    Error error;
    GHashTable* attributes = atspi_accessible_get_attributes(object_, error.out());
    if (!attributes) {
        return std::nullopt;
    }
    std::optional<AXValue> out;
    if (const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, "class"))) {
        std::vector<std::string> classes;
        std::string_view rest(value);
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            if (space != 0) {
                classes.emplace_back(rest.substr(0, space));
            }
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        out = std::move(classes);
    }
    g_hash_table_unref(attributes);
    return out;
}

std::optional<AXValue> Element::attribute(std::string_view name) {
    std::lock_guard guard(service_->lock);
    Service::Call call(*service_);
    if (name == "AXFocusedUIElement") {
        return focusedElement();
    }
    if (name == "AXFocusedWindow") {
        return activeWindow();
    }
    if (name == "AXSelectedTextRange") {
        return selectedRange();
    }
    if (name == "AXFrame") {
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object_));
        Error error;
        if (!component) {
            return std::nullopt;
        }
        AtspiRect* rect = atspi_component_get_extents(component.object, ATSPI_COORD_TYPE_SCREEN, error.out());
        return takeRect(rect, error);
    }
    if (name == "AXFocused") {
        return hasState(object_, ATSPI_STATE_FOCUSED);
    }
    if (name == "AXChildren") {
        std::vector<AXElementRef> out;
        for (auto& child : children(object_)) {
            out.push_back(wrap(static_cast<AtspiAccessible*>(g_object_ref(child.object))));
        }
        return out;
    }
    if (name == "AXRole") {
        Error error;
        const AtspiRole role = atspi_accessible_get_role(object_, error.out());
        auto text = error.failed() ? std::nullopt : roleName(role);
        return text ? std::optional<AXValue>(*text) : std::nullopt;
    }
    if (name == "AXDOMClassList") {
        return classList();
    }
    return std::nullopt;
}

std::optional<AXValue> Element::attribute(std::string_view name, const TextRange& parameter) {
    std::lock_guard guard(service_->lock);
    Service::Call call(*service_);
    if (name != "AXBoundsForRange") {
        return std::nullopt;
    }
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object_));
    if (!text) {
        return std::nullopt;
    }
    Error error;
    AtspiRect* extents = atspi_text_get_character_extents(text.object, static_cast<gint>(parameter.location),
                                                          ATSPI_COORD_TYPE_SCREEN, error.out());
    auto rect = takeRect(extents, error);
    return rect ? std::optional<AXValue>(*rect) : std::nullopt;
}

class AtSpiAccessibility final : public Accessibility {
public:
    explicit AtSpiAccessibility(std::chrono::milliseconds timeout)
        : service_(std::make_shared<Service>(timeout)), watch_(service_) {}
    bool isTrusted() override { return service_->trusted(); }
    AXElementRef application(std::int32_t pid) override { return service_->application(pid); }

private:
    std::shared_ptr<Service> service_;
    TrustWatch watch_;
};

} // namespace

std::unique_ptr<Accessibility> makeAtSpiAccessibility(std::chrono::milliseconds timeout) {
    return std::make_unique<AtSpiAccessibility>(timeout);
}

} // namespace quillfen::caret

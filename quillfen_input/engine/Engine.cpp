#include "quillfen_input/engine/Engine.hpp"

#include "QuillfenCaret/WindowList.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "quillfen_input/InputSources.hpp"

#include <atomic>
#include <mutex>
#include <fmt/format.h>
#include <ibus.h>

namespace quillfen::input::engine {

namespace {

std::optional<std::string> focusedApplication();

// The one engine process's state; IBus calls in on the main loop's thread, the
// channel's requests arrive on the notification center's thread.
struct State {
    InputMethodIdentity identity;
    std::shared_ptr<platform::NotificationCenter> center;
    ContextCarets carets{focusedApplication};
    // Engines between enable and disable; requests are heard only while one is.
    int active = 0;
    platform::NotificationCenter::Observation requests;
    std::atomic<unsigned> engines{0};
    // Made when first needed: the display may come after us. Read from both threads.
    std::mutex windowsMutex;
    std::unique_ptr<caret::WindowList> windows;
};

State* state = nullptr;

// IBus names only the kind of client ("xim", a toolkit's module), never the application:
// the context that just took the focus belongs to the application whose window has it.
std::optional<std::string> focusedApplication() {
    std::lock_guard lock(state->windowsMutex);
    if (!state->windows) {
        state->windows = caret::WindowList::x11();
    }
    auto focused = state->windows ? state->windows->focused() : std::nullopt;
    return focused ? focused->bundleID : std::nullopt;
}

void startListening() {
    if (state->active++ > 0 || !state->center) {
        return;
    }
    state->requests = state->center->observe(channel::requestName(state->identity), [](const platform::Notification& n) {
        if (auto reply = state->carets.answer(n.userInfo)) {
            state->center->post(channel::replyName(state->identity), *reply);
        }
    });
}

void stopListening() {
    if (state->active > 0 && --state->active == 0) {
        state->requests.reset();
    }
}

} // namespace

} // namespace quillfen::input::engine

using quillfen::input::engine::focusedApplication;
using quillfen::input::engine::state;

extern "C" {

struct QuillfenEngine {
    IBusEngine parent;
    gboolean enabled;
    // The input contexts this engine was focused in, forgotten with it.
    GHashTable* contexts;
};
struct QuillfenEngineClass {
    IBusEngineClass parent;
};

G_DEFINE_TYPE(QuillfenEngine, quillfen_engine, IBUS_TYPE_ENGINE)

static void quillfen_engine_init(QuillfenEngine* self) {
    self->contexts = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
}

static void focusInContext(IBusEngine* engine, const char* context, const char* client) {
    auto* self = reinterpret_cast<QuillfenEngine*>(engine);
    if (self->contexts) {
        g_hash_table_add(self->contexts, g_strdup(context));
    }
    state->carets.focusIn(context, client, focusedApplication());
}

// Never eats or changes a key; notes one that moves the caret, whose new place the
// client reports once it has drawn the key.
static gboolean quillfenProcessKey(IBusEngine*, guint keyval, guint, guint modifiers) {
    if (quillfen::input::movesTheCaret(keyval, modifiers)) {
        state->carets.keyPassed();
    }
    return FALSE;
}

static void quillfenFocusInID(IBusEngine* engine, const gchar* path, const gchar* client) {
    focusInContext(engine, path ? path : "", client ? client : "");
}

static void quillfenFocusOutID(IBusEngine*, const gchar* path) { state->carets.focusOut(path ? path : ""); }

// A daemon that does not name the input context: the engine's own path stands for it.
static void quillfenFocusIn(IBusEngine* engine) {
    focusInContext(engine, ibus_service_get_object_path(IBUS_SERVICE(engine)), "");
}

static void quillfenFocusOut(IBusEngine* engine) {
    state->carets.focusOut(ibus_service_get_object_path(IBUS_SERVICE(engine)));
}

static void quillfenSetCursorLocation(IBusEngine* engine, gint x, gint y, gint w, gint h) {
    IBUS_ENGINE_CLASS(quillfen_engine_parent_class)->set_cursor_location(engine, x, y, w, h);
    state->carets.setLocation(x, y, w, h);
}

static void quillfenEnable(IBusEngine* engine) {
    auto* self = reinterpret_cast<QuillfenEngine*>(engine);
    if (!self->enabled) {
        self->enabled = TRUE;
        quillfen::input::engine::startListening();
    }
}

static void quillfenDisable(IBusEngine* engine) {
    auto* self = reinterpret_cast<QuillfenEngine*>(engine);
    if (self->enabled) {
        self->enabled = FALSE;
        quillfen::input::engine::stopListening();
    }
}

static void quillfenDestroy(IBusObject* object) {
    quillfenDisable(IBUS_ENGINE(object));
    // IBus makes an engine per input context and destroys it with the context.
    auto* self = reinterpret_cast<QuillfenEngine*>(object);
    if (self->contexts) {
        GHashTableIter it;
        gpointer context = nullptr;
        g_hash_table_iter_init(&it, self->contexts);
        while (g_hash_table_iter_next(&it, &context, nullptr)) {
            state->carets.destroyed(static_cast<const char*>(context));
        }
        g_hash_table_destroy(self->contexts);
        self->contexts = nullptr;
    }
    IBUS_OBJECT_CLASS(quillfen_engine_parent_class)->destroy(object);
}

static void quillfen_engine_class_init(QuillfenEngineClass* klass) {
    auto* engine = IBUS_ENGINE_CLASS(klass);
    engine->process_key_event = quillfenProcessKey;
    engine->focus_in_id = quillfenFocusInID;
    engine->focus_out_id = quillfenFocusOutID;
    engine->focus_in = quillfenFocusIn;
    engine->focus_out = quillfenFocusOut;
    engine->set_cursor_location = quillfenSetCursorLocation;
    engine->enable = quillfenEnable;
    engine->disable = quillfenDisable;
    IBUS_OBJECT_CLASS(klass)->destroy = quillfenDestroy;
}

} // extern "C"

namespace quillfen::input::engine {

namespace {

// Engines are made here rather than by the factory so they get the input context's
// path and client name with each focus change.
IBusEngine* createEngine(IBusFactory* factory, const gchar* name, gpointer) {
    if (name != state->identity.sourceID) {
        return nullptr;
    }
    const std::string path = fmt::format("/org/freedesktop/IBus/Engine/Quillfen/{}", ++state->engines);
    GDBusConnection* connection = ibus_service_get_connection(IBUS_SERVICE(factory));
    return IBUS_ENGINE(g_object_new(quillfen_engine_get_type(), "engine-name", name, "object-path", path.c_str(),
                                    "connection", connection, "has-focus-id", TRUE, nullptr));
}

IBusComponent* component(const InputMethodIdentity& identity) {
    const char* id = identity.sourceID.c_str();
    IBusComponent* component = ibus_component_new(id, "Quillfen caret reporter", QUILLFEN_VERSION, "Proprietary",
                                                  "Quillfen", "", "", "");
    ibus_component_add_engine(component, ibus_engine_desc_new(id, "Quillfen",
                                                              "Tells Quillfen where the text caret is; never changes "
                                                              "typing",
                                                              "other", "Proprietary", "Quillfen", "", "default"));
    return component;
}

} // namespace

int run(const InputMethodIdentity& identity, bool fromDaemon) {
    ibus_init();
    IBusBus* bus = ibus_bus_new();
    if (!ibus_bus_is_connected(bus)) {
        std::fputs("quillfen-input: IBus is not running\n", stderr);
        return 1;
    }
    static State process{.identity = identity, .center = platform::NotificationCenter::connectSession()};
    state = &process;
    if (state->center) {
        // Lets the installer find and end this process.
        state->center->requestName(identity.sourceID);
    }
    g_signal_connect(bus, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer) { ibus_quit(); }), nullptr);
    IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
    g_signal_connect(factory, "create-engine", G_CALLBACK(createEngine), nullptr);
    ibus_factory_add_engine(factory, identity.sourceID.c_str(), quillfen_engine_get_type());
    if (fromDaemon) {
        ibus_bus_request_name(bus, identity.sourceID.c_str(), 0);
    } else {
        ibus_bus_register_component(bus, component(identity));
    }
    ibus_main();
    return 0;
}

int select(const InputMethodIdentity& identity) {
    auto sources = InputSources::ibus();
    const std::string& id = identity.sourceID;
    if (!sources->installed(id)) {
        return 1;
    }
    if (!sources->enabled(id)) {
        sources->enable(id);
        return 1;
    }
    return sources->selected(id) || sources->select(id) ? 0 : 1;
}

} // namespace quillfen::input::engine

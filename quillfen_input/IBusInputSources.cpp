/*
 * Answers questions about input engines from two separate stores: the IBus daemon, which knows the
 * engines there are and the global one in use, and the GSettings list of preloaded engines.
 * Questions about installed or selected engines come back false while the daemon is not connected.
 * Enabling and disabling read the preload list, change it and write it back whole, without
 * touching the global engine. Deselecting joins the two: it takes its replacement from the preload
 * list and asks the daemon to switch.
 */
#include "quillfen_input/InputSources.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <ibus.h>

namespace quillfen::input {

namespace {

constexpr const char* generalSchema = "org.freedesktop.ibus.general";
constexpr const char* preloadKey = "preload-engines";

// Drops one GObject reference when the owner goes. A unique_ptr skips its deleter on null, so an
// unset settings_ needs no check.
template <typename T> struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref<T>>;

class IBusInputSources final : public InputSources {
public:
    IBusInputSources() {
        ibus_init();
        bus_.reset(ibus_bus_new());
        if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
            // g_settings_new aborts the process when the schema is not installed, so the schema is
            // looked up first, parent sources included. Without it settings_ stays null: preload
            // returns an empty list, and enable and disable write nothing.
            if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, generalSchema, TRUE)) {
                g_settings_schema_unref(schema);
                settings_.reset(g_settings_new(generalSchema));
            }
        }
    }

    bool installed(const std::string& engine) override {
        if (!connected()) {
            return false;
        }
        const gchar* names[] = {engine.c_str(), nullptr};
        IBusEngineDesc** found = ibus_bus_get_engines_by_names(bus_.get(), names);
        bool any = false;
        // Both the descriptions and the array belong to the caller, so the loop goes on after a
        // match to release the rest.
        for (IBusEngineDesc** p = found; p && *p; ++p) {
            any = any || engine == ibus_engine_desc_get_name(*p);
            g_object_unref(*p);
        }
        g_free(found);
        return any || registered(engine);
    }

    bool enabled(const std::string& engine) override {
        auto list = preload();
        return std::find(list.begin(), list.end(), engine) != list.end();
    }

    void enable(const std::string& engine) override {
        auto list = preload();
        if (settings_ && std::find(list.begin(), list.end(), engine) == list.end()) {
            list.push_back(engine);
            setPreload(list);
        }
    }

    void disable(const std::string& engine) override {
        auto list = preload();
        // Moves the kept names forward and drops each copy of the engine: taking a out of a, b, a,
        // c gives b, c and two leftover slots to erase. If nothing matched, the settings are not
        // written.
        auto end = std::remove(list.begin(), list.end(), engine);
        if (settings_ && end != list.end()) {
            list.erase(end, list.end());
            setPreload(list);
        }
    }

    bool selected(const std::string& engine) override {
        if (!connected()) {
            return false;
        }
        IBusEngineDesc* desc = ibus_bus_get_global_engine(bus_.get());
        const bool same = desc && engine == ibus_engine_desc_get_name(desc);
        if (desc) {
            g_object_unref(desc);
        }
        return same;
    }

    bool select(const std::string& engine) override {
        return connected() && ibus_bus_set_global_engine(bus_.get(), engine.c_str());
    }

    // Tries the other preloaded engines in list order until the daemon takes one. If it takes
    // none, the engine stays selected.
    void deselect(const std::string& engine) override {
        if (!selected(engine)) {
            return;
        }
        for (const auto& other : preload()) {
            if (other != engine && ibus_bus_set_global_engine(bus_.get(), other.c_str())) {
                return;
            }
        }
    }

private:
    // Engines a running program registered with the daemon after it started: the daemon
    // keeps them apart from those of its component files.
    bool registered(const std::string& engine) const {
        // Blocks for up to 5000 ms; an error or a timeout counts as not registered. The property
        // arrives as a variant inside a one-element tuple, hence the (v).
        GVariant* reply = g_dbus_connection_call_sync(
            ibus_bus_get_connection(bus_.get()), "org.freedesktop.IBus", "/org/freedesktop/IBus",
            "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.IBus", "ActiveEngines"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply) {
            return false;
        }
        GVariant* list = nullptr;
        g_variant_get(reply, "(v)", &list);
        bool found = false;
        GVariantIter iter;
        g_variant_iter_init(&iter, list);
        // Tests found before fetching, so a match ends the loop without taking another item that
        // would then need releasing.
        for (GVariant* item = nullptr; !found && g_variant_iter_next(&iter, "v", &item);) {
            IBusSerializable* desc = ibus_serializable_deserialize(item);
            found = IBUS_IS_ENGINE_DESC(desc) && engine == ibus_engine_desc_get_name(IBUS_ENGINE_DESC(desc));
            if (desc) {
                g_object_unref(desc);
            }
            g_variant_unref(item);
        }
        g_variant_unref(list);
        g_variant_unref(reply);
        return found;
    }

    bool connected() const { return bus_ && ibus_bus_is_connected(bus_.get()); }

    std::vector<std::string> preload() const {
        std::vector<std::string> list;
        if (!settings_) {
            return list;
        }
        gchar** values = g_settings_get_strv(settings_.get(), preloadKey);
        for (gchar** p = values; p && *p; ++p) {
            list.emplace_back(*p);
        }
        g_strfreev(values);
        return list;
    }

    void setPreload(const std::vector<std::string>& list) {
        std::vector<const gchar*> values;
        for (const auto& value : list) {
            values.push_back(value.c_str());
        }
        // GSettings expects a null-terminated array. The pointers borrow from list, which must
        // stay unchanged until the call returns.
        values.push_back(nullptr);
        g_settings_set_strv(settings_.get(), preloadKey, values.data());
        // Written before anyone reads it: the daemon's panel and the next step.
        g_settings_sync();
    }

    Ref<IBusBus> bus_;
    Ref<GSettings> settings_;
};

} // namespace

std::unique_ptr<InputSources> InputSources::ibus() { return std::make_unique<IBusInputSources>(); }

} // namespace quillfen::input

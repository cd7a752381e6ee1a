#include "platform/SecretStore.hpp"

#include <dlfcn.h>
#include <libsecret/secret.h>
#include <memory>

namespace quillfen::platform {

namespace {

// The Keychain's generic-password attributes as one Secret Service schema.
const SecretSchema kSchema = {
    "dev.quillfen.GenericPassword",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// libsecret's entry points, opened once.
struct Api {
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_search_sync) search = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_list_free_full) freeList = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) freeError = nullptr;

    static const Api& get() {
        static const Api api = open();
        return api;
    }

private:
    template <class F>
    static void bind(void* handle, F& slot, const char* name) {
        slot = reinterpret_cast<F>(::dlsym(handle, name));
        if (slot == nullptr) {
            throw SecretStoreError(std::string("the Secret Service library lacks ") + name);
        }
    }

    static Api open() {
        void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            throw SecretStoreError(std::string("the Secret Service library cannot be opened: ") +
                                   (why != nullptr ? why : "unknown reason"));
        }
        Api api;
        bind(handle, api.lookup, "secret_password_lookup_sync");
        bind(handle, api.store, "secret_password_store_sync");
        bind(handle, api.clear, "secret_password_clear_sync");
        bind(handle, api.search, "secret_password_search_sync");
        bind(handle, api.freePassword, "secret_password_free");
        bind(handle, api.freeList, "g_list_free_full");
        bind(handle, api.unref, "g_object_unref");
        bind(handle, api.freeError, "g_error_free");
        return api;
    }
};

// Throws the GError's message, freeing it.
void check(const Api& api, GError* error) {
    if (error != nullptr) {
        std::string message = error->message != nullptr ? error->message : "unknown failure";
        api.freeError(error);
        throw SecretStoreError(message);
    }
}

class LibsecretStore final : public SecretStore {
public:
    std::optional<std::string> read(const SecretKey& key) const override {
        const Api& api = Api::get();
        GError* error = nullptr;
        std::string service(key.service);
        std::string account(key.account);
        gchar* value = api.lookup(&kSchema, nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                  nullptr);
        check(api, error);
        if (value == nullptr) {
            return std::nullopt;
        }
        std::string out(value);
        api.freePassword(value);
        return out;
    }

    bool contains(const SecretKey& key) const override {
        const Api& api = Api::get();
        GError* error = nullptr;
        std::string service(key.service);
        std::string account(key.account);
        GList* items = api.search(&kSchema, SECRET_SEARCH_NONE, nullptr, &error, "service", service.c_str(), "account",
                                  account.c_str(), nullptr);
        check(api, error);
        bool found = items != nullptr;
        api.freeList(items, api.unref);
        return found;
    }

    void save(const SecretKey& key, std::string_view secret) const override {
        const Api& api = Api::get();
        GError* error = nullptr;
        std::string service(key.service);
        std::string account(key.account);
        std::string value(secret);
        // The Secret Service wants a label; the service name is the item's only name.
        api.store(&kSchema, SECRET_COLLECTION_DEFAULT, service.c_str(), value.c_str(), nullptr, &error, "service",
                  service.c_str(), "account", account.c_str(), nullptr);
        check(api, error);
    }

    void remove(const SecretKey& key) const override {
        const Api& api = Api::get();
        GError* error = nullptr;
        std::string service(key.service);
        std::string account(key.account);
        api.clear(&kSchema, nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        check(api, error);
    }
};

} // namespace

const SecretStore& SecretStore::system() {
    static const LibsecretStore store;
    return store;
}

} // namespace quillfen::platform

#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillfen::platform {

// One generic password: at most one secret per service and account.
struct SecretKey {
    std::string_view service;
    std::string_view account;
};

// A failure of the store itself; what() is the store's own message.
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the system keeps small secrets (the Keychain's generic passwords on macOS). Every
// operation throws SecretStoreError when the store cannot answer.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret, or none when nothing is stored.
    virtual std::optional<std::string> read(const SecretKey& key) const = 0;
    // Whether a secret is stored, without reading it.
    virtual bool contains(const SecretKey& key) const = 0;
    // Stores the secret, replacing one stored before.
    virtual void save(const SecretKey& key, std::string_view secret) const = 0;
    // Forgets the secret; nothing stored is no failure.
    virtual void remove(const SecretKey& key) const = 0;

    // The user's default keyring through the Secret Service (libsecret, opened at its
    // first use so that programs that never need it do not load it).
    static const SecretStore& system();
};

} // namespace quillfen::platform

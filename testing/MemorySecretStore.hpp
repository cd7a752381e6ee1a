#pragma once
// The secret store in memory, for unit tests of what keeps secrets.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/SecretStore.hpp"

namespace quillfen::testing {

class MemorySecretStore final : public platform::SecretStore {
public:
    // When set, every operation fails with this message, as a locked or absent store would.
    std::optional<std::string> failure;
    mutable std::map<std::pair<std::string, std::string>, std::string> items;
    mutable int reads = 0;

    std::optional<std::string> read(const platform::SecretKey& key) const override {
        fail();
        ++reads;
        auto it = items.find(pair(key));
        return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool contains(const platform::SecretKey& key) const override {
        fail();
        return items.count(pair(key)) > 0;
    }
    void save(const platform::SecretKey& key, std::string_view secret) const override {
        fail();
        items[pair(key)] = std::string(secret);
    }
    void remove(const platform::SecretKey& key) const override {
        fail();
        items.erase(pair(key));
    }

private:
    static std::pair<std::string, std::string> pair(const platform::SecretKey& key) {
        return {std::string(key.service), std::string(key.account)};
    }
    void fail() const {
        if (failure) throw platform::SecretStoreError(*failure);
    }
};

} // namespace quillfen::testing

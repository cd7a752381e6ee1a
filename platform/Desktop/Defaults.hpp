#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/MessageError.hpp"

namespace quillfen::platform {

// A write refused because the domain file is there but cannot be read: the message
// names the file and why.
class DefaultsError : public MessageError {
public:
    using MessageError::MessageError;
};

// User defaults: one JSON object per domain in "<domain>.json" under
// $XDG_CONFIG_HOME/quillfen/defaults (else ~/.config/quillfen/defaults).
// Reads see other processes' writes: the file is read again whenever its stamp
// changed. Every write is a read-modify-write under an exclusive flock on
// "<domain>.lock", replacing the file atomically with mode 0600, so concurrent
// writers to different keys lose nothing. A file that is there but cannot be read (not
// a JSON object, nested too deeply, too large, unreadable) reads as empty and is never
// written over. Copies share one cache; thread-safe.
class Defaults {
public:
    // The app's domain, which the command-line tool opens as a named suite too.
    static constexpr std::string_view appDomain = "dev.quillfen.Quillfen";
    // Settings of the whole desktop session (the appearance override).
    static constexpr std::string_view globalDomain = "global";

    // The folder for the current environment.
    static std::filesystem::path defaultFolder();

    // Throws std::invalid_argument for a domain that is not a plain file name.
    explicit Defaults(std::string domain);
    Defaults(std::string domain, std::filesystem::path folder);

    const std::string& domain() const;
    std::filesystem::path file() const;

    // The stored value, or nullopt when the key is missing.
    std::optional<nlohmann::json> object(std::string_view key) const;
    // Typed reads: nullopt when missing or of another type.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    // Every key and value.
    nlohmann::json dictionary() const;
    // Why the file, which is there, reads as empty: a message naming it; nullopt when
    // it reads (or is missing).
    std::optional<std::string> problem() const;
    static std::string unreadableMessage(const std::filesystem::path& file, std::string_view reason);

    // Writes; throw DefaultsError for a file that cannot be read, LockWaitError when
    // another program holds the lock too long, std::system_error when the file cannot
    // be written.
    void set(std::string_view key, nlohmann::json value);
    // For what the app only remembers (the open section, a tab, a fold): a write that
    // fails is logged, and the value is kept in memory for the reads of this object and
    // its copies, so the window works on while the file is left alone.
    void remember(std::string_view key, nlohmann::json value) noexcept;
    void remove(std::string_view key);
    // Several changes in one locked read-modify-write; `change` gets the current
    // object and may edit it freely. Nothing is written when it leaves it equal.
    void update(const std::function<void(nlohmann::json& dictionary)>& change);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quillfen::platform

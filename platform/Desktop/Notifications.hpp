#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillfen::platform {

// A value of a notification's user info: a text, a list of texts or a number (every
// numeric D-Bus type is read as a double).
using NotificationValue = std::variant<std::string, std::vector<std::string>, double>;
using UserInfo = std::map<std::string, NotificationValue>;

struct Notification {
    std::string name;
    UserInfo userInfo;
    // The unique bus name of the connection that posted it.
    std::string sender;
};

// Distributed notifications over the D-Bus session bus. A notification name is one
// signal: its last dot-separated word is the member, the rest the interface
// ("dev.quillfen.settings.changed" is member "changed" of "dev.quillfen.settings"),
// on the object path "/dev/quillfen", with the user info as a{sv}. Observers see
// only notifications whose sender runs under this process's uid (a sender that has
// already disconnected counts as the bus daemon's own uid).
//
// One connection and one thread that reads it; handlers run on that thread, one at a
// time, never while the connection is locked, so they may post and query freely.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    static constexpr const char* objectPath = "/dev/quillfen";

    // The session bus of this process's environment, or nullptr when there is none.
    static std::shared_ptr<NotificationCenter> connectSession();
    // The process-wide connection, made on first use; nullptr without a session bus.
    static std::shared_ptr<NotificationCenter> shared();

    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Fire and forget: false when the name is not a valid signal name or the post failed.
    bool post(std::string_view name, const UserInfo& userInfo);

    // Removes its observer when destroyed; once that returns, the handler is not running
    // (unless it is destroyed from inside the handler itself).
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept;
        Observation& operator=(Observation&&) noexcept;
        ~Observation();
        void reset();
        explicit operator bool() const { return id_ != 0; }

    private:
        friend class NotificationCenter;
        Observation(std::weak_ptr<NotificationCenter> center, std::uint64_t id) : center_(std::move(center)), id_(id) {}
        std::weak_ptr<NotificationCenter> center_;
        std::uint64_t id_ = 0;
    };

    // Starts observing the name; the match is active on the bus when this returns.
    [[nodiscard]] Observation observe(std::string_view name, std::function<void(const Notification&)> handler);

    // This connection's unique name (":1.42").
    std::string uniqueName() const;
    // The unique name owning a well-known name, none when it has no owner.
    std::optional<std::string> nameOwner(std::string_view busName);
    // Takes a well-known name; false when another connection owns it.
    bool requestName(std::string_view busName);
    bool releaseName(std::string_view busName);
    // The uid a connection runs under, none when the bus does not say.
    std::optional<unsigned> connectionUid(std::string_view uniqueName);
    // The process id behind a connection, none when the bus does not say.
    std::optional<int> connectionPid(std::string_view uniqueName);

    struct Impl;

private:
    explicit NotificationCenter(std::shared_ptr<Impl> impl);
    void removeObserver(std::uint64_t id);
    // Shared with the reading thread, which may outlive this object by the rest of
    // one handler when the last reference goes away inside that handler.
    std::shared_ptr<Impl> impl_;
};

// Splits a notification name into the D-Bus interface and member; none when the name
// makes no valid signal.
std::optional<std::pair<std::string, std::string>> signalOfNotification(std::string_view name);

} // namespace quillfen::platform

/*
 * Carries notifications as D-Bus signals over one sd-bus connection, which callers and a reading
 * thread share under busMutex. For incoming signals, run drives sd-bus, onSignal queues one
 * Delivery per matching observer, and deliver checks the sender's uid and runs the handler with no
 * lock held. Callers' blocking requests use the same connection and then poke the thread, since
 * signals may have been read into sd-bus's own queue while they waited. observe and removeObserver
 * keep the bus match, its callback data and the observer table in step.
 */
#include "platform/Desktop/Notifications.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <utility>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "platform/Posix.hpp"

namespace quillfen::platform {

namespace {

constexpr const char* busService = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
constexpr const char* busInterface = "org.freedesktop.DBus";

// One dot-separated part of a D-Bus name: ASCII letters, digits and underscores, not starting with
// a digit. "settings" and "_2" pass; "2x", "a-b" and an empty part do not.
bool validElement(std::string_view e) {
    if (e.empty() || (e.front() >= '0' && e.front() <= '9')) {
        return false;
    }
    for (char c : e) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Names its observer by id and not by pointer, so one removed between queueing and delivery is
// noticed by a failed lookup.
struct Delivery {
    std::uint64_t observer;
    Notification notification;
};

// A variant's numeric value of any D-Bus number type, as a double.
std::optional<double> readNumber(sd_bus_message* m, char type) {
    // sd-bus stores as many bytes as the type has, so the value must be read back through the
    // member of that same type.
    union {
        std::uint8_t y;
        std::int16_t n;
        std::uint16_t q;
        std::int32_t i;
        std::uint32_t u;
        std::int64_t x;
        std::uint64_t t;
        double d;
    } value{};
    const char signature[2] = {type, 0};
    if (sd_bus_message_enter_container(m, 'v', signature) <= 0 || sd_bus_message_read_basic(m, type, &value) < 0) {
        return std::nullopt;
    }
    sd_bus_message_exit_container(m);
    switch (type) {
    case 'y': return value.y;
    case 'n': return value.n;
    case 'q': return value.q;
    case 'i': return value.i;
    case 'u': return value.u;
    // A double holds whole numbers exactly up to 2^53; larger 64-bit values are rounded.
    case 'x': return static_cast<double>(value.x);
    case 't': return static_cast<double>(value.t);
    default: return value.d;
    }
}

// Reads an a{sv} body of texts, lists of texts and numbers; other values are skipped.
UserInfo readUserInfo(sd_bus_message* m) {
    // Every early return hands back the entries read so far, so a malformed body yields a shorter
    // map and not an error.
    UserInfo info;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) {
        return info;
    }
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(m, 's', &key) < 0) {
            return info;
        }
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(m, &type, &contents) < 0 || type != 'v' || !contents) {
            return info;
        }
        std::string signature = contents;
        if (signature == "s") {
            const char* value = nullptr;
            if (sd_bus_message_enter_container(m, 'v', "s") > 0 && sd_bus_message_read_basic(m, 's', &value) >= 0) {
                // Copied because the text belongs to the message. A key that occurs twice keeps
                // its last value.
                info[key] = std::string(value);
                sd_bus_message_exit_container(m);
            } else {
                return info;
            }
        } else if (signature == "as") {
            std::vector<std::string> list;
            if (sd_bus_message_enter_container(m, 'v', "as") <= 0 || sd_bus_message_enter_container(m, 'a', "s") <= 0) {
                return info;
            }
            const char* value = nullptr;
            while (sd_bus_message_read_basic(m, 's', &value) > 0) {
                list.emplace_back(value);
            }
            // Leaves the array first, then the variant around it, the reverse of how they were
            // entered.
            sd_bus_message_exit_container(m);
            sd_bus_message_exit_container(m);
            info[key] = std::move(list);
        } else if (signature.size() == 1 && std::string_view("ynqiuxtd").find(signature[0]) != std::string_view::npos) {
            auto number = readNumber(m, signature[0]);
            if (!number) {
                return info;
            }
            info[key] = *number;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return info;
        }
        // The read position must be past this entry before the loop can enter the next one.
        if (sd_bus_message_exit_container(m) < 0) {
            return info;
        }
    }
    return info;
}

} // namespace

std::optional<std::pair<std::string, std::string>> signalOfNotification(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view interface = name.substr(0, dot);
    std::string_view member = name.substr(dot + 1);
    // The interface needs a dot of its own: "settings.changed" splits into "settings" and
    // "changed" and is refused, while "dev.quillfen.changed" passes.
    if (!validElement(member) || interface.size() > 255 || interface.find('.') == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t start = 0;
    // `<=` lets an empty last part be seen: for "dev.quillfen..changed" the interface is
    // "dev.quillfen.", 13 characters long, and the round with start 13 finds the empty part and
    // refuses the name.
    while (start <= interface.size()) {
        auto next = interface.find('.', start);
        std::string_view element = interface.substr(start, next == std::string_view::npos ? next : next - start);
        if (!validElement(element)) {
            return std::nullopt;
        }
        if (next == std::string_view::npos) {
            break;
        }
        start = next + 1;
    }
    return std::pair{std::string(interface), std::string(member)};
}

// State shared by the center and its reading thread; each holds a shared_ptr to it. busMutex
// covers the connection and inbox, observerMutex the observer table and dispatching. The two are
// never held together, so there is no lock order to keep; code that nests them would have to set
// one.
struct NotificationCenter::Impl {
    sd_bus* bus = nullptr;
    std::mutex busMutex;
    UniqueFd wake;
    std::thread thread;
    std::thread::id threadID;
    std::atomic<bool> stopping{false};
    std::deque<Delivery> inbox; // filled by match callbacks, under busMutex

    struct Observer {
        std::function<void(const Notification&)> handler;
        // Its userdata is a heap-allocated pair of Impl and observer id, which has to be freed
        // along with the slot.
        sd_bus_slot* slot = nullptr;
    };
    std::mutex observerMutex;
    std::condition_variable dispatchDone;
    std::map<std::uint64_t, Observer> observers;
    // Starts at 1 because 0 means "no handler running" in dispatching and "empty" in an
    // Observation. Ids are not handed out twice.
    std::uint64_t nextID = 1;
    // Id of the observer whose handler is running now; removeObserver waits on it.
    std::uint64_t dispatching = 0;

    std::map<std::string, std::optional<unsigned>> uids; // by unique name; used on the thread only
    std::optional<unsigned> busUid;                      // the bus daemon's; on the thread only

    ~Impl() {
        for (auto& [id, observer] : observers) {
            // The pair is fetched through the slot, so this comes before the slot is released; the
            // bus goes last, after its slots.
            delete static_cast<std::pair<Impl*, std::uint64_t>*>(sd_bus_slot_get_userdata(observer.slot));
            sd_bus_slot_unref(observer.slot);
        }
        sd_bus_flush_close_unref(bus);
    }

    // Ends the reading thread's poll. Needed after a blocking call: signals that arrived during it
    // may already sit in sd-bus's queue, where the socket no longer shows them as readable.
    // Several pokes add up in the eventfd's counter and cost one wake-up.
    void poke() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake.get(), &one, sizeof one);
    }

    // Runs inside sd_bus_process, with busMutex held, so it only queues; a handler called from
    // here would deadlock as soon as it posted. Returning 0 lets sd-bus go on to the other matches
    // for the same message.
    static int onSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* entry = static_cast<std::pair<Impl*, std::uint64_t>*>(userdata);
        const char* interface = sd_bus_message_get_interface(m);
        const char* member = sd_bus_message_get_member(m);
        const char* sender = sd_bus_message_get_sender(m);
        if (!interface || !member || !sender) {
            return 0;
        }
        Notification n{std::string(interface) + "." + member, readUserInfo(m), sender};
        entry->first->inbox.push_back(Delivery{entry->second, std::move(n)});
        return 0;
    }

    std::optional<unsigned> uidOf(const std::string& sender) {
        if (auto it = uids.find(sender); it != uids.end()) {
            return it->second;
        }
        std::optional<unsigned> uid;
        {
            // Taken here and not by deliver, since the request below blocks until the bus answers
            // and handlers must run unlocked.
            std::lock_guard lock(busMutex);
            bool gone = false;
            uid = callUid(sender, &gone);
            if (!uid && gone) {
                // A short-lived poster (the tool posting a change) may have left before
                // we asked. Its uid could only have been one the bus let in; take the
                // bus's own uid then, which is ours on our session bus.
                if (!busUid) {
                    busUid = callUid(busService, nullptr);
                }
                uid = busUid;
            }
        }
        // Unique names are never reused on one bus, so the answer stays true.
        uids[sender] = uid;
        // Bounds the cache: the 4097th sender empties it, and later senders are simply asked about
        // again. `uid` is a copy, so it outlives the clearing.
        if (uids.size() > 4096) {
            uids.clear();
        }
        return uid;
    }

    // gone: set when the bus says the name has no owner (any more).
    std::optional<unsigned> callUid(std::string_view name, bool* gone) {
        // The caller must hold busMutex; this method does not lock, because uidOf calls it twice
        // under one lock.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string n(name);
        std::optional<unsigned> uid;
        if (sd_bus_call_method(bus, busService, busPath, busInterface, "GetConnectionUnixUser", &error, &reply, "s",
                               n.c_str()) >= 0) {
            std::uint32_t value = 0;
            if (sd_bus_message_read(reply, "u", &value) >= 0) {
                uid = value;
            }
        } else if (gone && sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.NameHasNoOwner")) {
            *gone = true;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return uid;
    }

    void deliver(Delivery& d) {
        auto uid = uidOf(d.notification.sender);
        // An unknown uid counts as a foreign one: the notification is dropped.
        if (!uid || *uid != ::getuid()) {
            return;
        }
        std::function<void(const Notification&)> handler;
        {
            std::lock_guard lock(observerMutex);
            auto it = observers.find(d.observer);
            if (it == observers.end()) {
                return;
            }
            // Copied so that a handler may remove its own observer: the table entry goes, but the
            // function being run stays alive.
            handler = it->second.handler;
            // Set under the same lock as the lookup. A remover therefore either erases the entry
            // first, and this delivery is dropped, or sees the id here and waits.
            dispatching = d.observer;
        }
        try {
            handler(d.notification);
        } catch (...) {
            // A handler's failure must not end the reading thread.
        }
        {
            // Reached after a throwing handler too; otherwise a thread waiting in removeObserver
            // would never wake.
            std::lock_guard lock(observerMutex);
            dispatching = 0;
        }
        dispatchDone.notify_all();
    }

    // Each round empties sd-bus under the lock, delivers what was queued without it, and sleeps in
    // poll only when there was nothing to deliver.
    void run() {
        while (!stopping.load()) {
            std::deque<Delivery> batch;
            int fd = -1;
            short events = 0;
            std::uint64_t timeout = UINT64_MAX;
            {
                std::lock_guard lock(busMutex);
                int r;
                // Repeated until it returns 0: messages already read from the socket would not
                // wake the poll below.
                while ((r = sd_bus_process(bus, nullptr)) > 0) {
                }
                if (r < 0) {
                    // The connection is gone; nothing more will arrive.
                    inbox.clear();
                    return;
                }
                // Moves the queue out so that the handlers can run after busMutex is released.
                batch.swap(inbox);
                fd = sd_bus_get_fd(bus);
                events = static_cast<short>(sd_bus_get_events(bus));
                sd_bus_get_timeout(bus, &timeout);
            }
            for (auto& d : batch) {
                deliver(d);
            }
            // The handlers may have used the connection, so the events and timeout read above can
            // be stale; process again before sleeping.
            if (!batch.empty()) {
                continue;
            }
            int ms = -1;
            if (timeout != UINT64_MAX) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
                // sd-bus gives an absolute time in microseconds, poll wants milliseconds from now.
                // Rounding up avoids waking too early: 1500 left gives (1500 + 999) / 1000 = 2 ms.
                // A time already past gives 0, and the cap of 60000 keeps the value within int;
                // waking early just starts another round. With no timeout set, ms stays -1 and
                // poll waits for an event.
                ms = timeout <= nowUsec ? 0 : static_cast<int>(std::min<std::uint64_t>((timeout - nowUsec + 999) / 1000, 60000));
            }
            pollfd fds[2] = {{fd, events, 0}, {wake.get(), POLLIN, 0}};
            int n = ::poll(fds, 2, ms);
            if (n > 0 && (fds[1].revents & POLLIN)) {
                std::uint64_t value;
                // Resets the eventfd's counter; left unread, it would make every later poll return
                // at once.
                [[maybe_unused]] auto r = ::read(wake.get(), &value, sizeof value);
            }
        }
    }
};

std::shared_ptr<NotificationCenter> NotificationCenter::connectSession() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 || !bus) {
        return nullptr;
    }
    const char* unique = nullptr;
    // Having a unique name means the bus has accepted the connection, so a failed handshake shows
    // up here, before a thread exists.
    if (sd_bus_get_unique_name(bus, &unique) < 0) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    auto impl = std::make_shared<Impl>();
    impl->bus = bus;
    impl->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl->wake) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    std::shared_ptr<NotificationCenter> center(new NotificationCenter(std::move(impl)));
    Impl* raw = center->impl_.get();
    // The thread shares the Impl and not the center: a reference to the center would keep its
    // destructor, which stops the thread, from ever running.
    raw->thread = std::thread([keep = center->impl_] { keep->run(); });
    // Stored before anyone can call observe, so a handler never meets an unset id in
    // removeObserver or the destructor.
    raw->threadID = raw->thread.get_id();
    return center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::shared() {
    // Tried once: if the first call finds no session bus, later calls return nullptr too.
    static std::shared_ptr<NotificationCenter> center = connectSession();
    return center;
}

NotificationCenter::NotificationCenter(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

NotificationCenter::~NotificationCenter() {
    // Must precede the poke; a thread woken earlier could still read false and go back to sleep.
    impl_->stopping = true;
    impl_->poke();
    if (impl_->thread.joinable()) {
        // A thread cannot join itself, which is what would happen when a handler drops the last
        // reference.
        if (std::this_thread::get_id() == impl_->threadID) {
            // Dropped inside a handler: the thread ends after it and frees the rest.
            impl_->thread.detach();
        } else {
            impl_->thread.join();
        }
    }
}

bool NotificationCenter::post(std::string_view name, const UserInfo& userInfo) {
    auto signal = signalOfNotification(name);
    if (!signal) {
        return false;
    }
    bool ok = false;
    {
        std::lock_guard lock(impl_->busMutex);
        sd_bus_message* m = nullptr;
        // From here r carries the first sd-bus error: once negative, the remaining steps are
        // skipped and only the unref is left to do.
        int r = sd_bus_message_new_signal(impl_->bus, &m, objectPath, signal->first.c_str(), signal->second.c_str());
        if (r >= 0) {
            r = sd_bus_message_open_container(m, 'a', "{sv}");
        }
        for (auto it = userInfo.begin(); r >= 0 && it != userInfo.end(); ++it) {
            r = sd_bus_message_open_container(m, 'e', "sv");
            if (r >= 0) {
                r = sd_bus_message_append_basic(m, 's', it->first.c_str());
            }
            if (r < 0) {
                break;
            }
            if (auto* text = std::get_if<std::string>(&it->second)) {
                r = sd_bus_message_append(m, "v", "s", text->c_str());
            } else if (auto* number = std::get_if<double>(&it->second)) {
                r = sd_bus_message_append(m, "v", "d", *number);
            } else {
                const auto& list = std::get<std::vector<std::string>>(it->second);
                // Built step by step because the length varies: variant, then array, then texts,
                // closed in reverse. An empty list still makes a valid empty array.
                r = sd_bus_message_open_container(m, 'v', "as");
                if (r >= 0) {
                    r = sd_bus_message_open_container(m, 'a', "s");
                }
                for (std::size_t i = 0; r >= 0 && i < list.size(); ++i) {
                    r = sd_bus_message_append_basic(m, 's', list[i].c_str());
                }
                if (r >= 0) {
                    r = sd_bus_message_close_container(m);
                }
                if (r >= 0) {
                    r = sd_bus_message_close_container(m);
                }
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(m);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(m);
        }
        if (r >= 0) {
            r = sd_bus_send(impl_->bus, m, nullptr);
        }
        if (r >= 0) {
            // Sending may leave the message in sd-bus's outgoing queue; the flush waits until it
            // has been written to the socket.
            r = sd_bus_flush(impl_->bus);
        }
        ok = r >= 0;
        sd_bus_message_unref(m);
    }
    impl_->poke();
    return ok;
}

NotificationCenter::Observation NotificationCenter::observe(std::string_view name,
                                                            std::function<void(const Notification&)> handler) {
    auto signal = signalOfNotification(name);
    if (!signal) {
        return {};
    }
    // Names no sender, so signals from any connection match and deliver sorts them by uid. The
    // quotes hold because signalOfNotification admits only letters, digits, underscores and dots.
    std::string rule = "type='signal',path='" + std::string(objectPath) + "',interface='" + signal->first +
                       "',member='" + signal->second + "'";
    std::uint64_t id;
    {
        std::lock_guard lock(impl_->observerMutex);
        // Drawn before the match is added, since the callback's data carries it.
        id = impl_->nextID++;
    }
    auto* data = new std::pair<Impl*, std::uint64_t>(impl_.get(), id);
    sd_bus_slot* slot = nullptr;
    {
        std::lock_guard lock(impl_->busMutex);
        // Synchronous: the bus has the match before we return.
        if (sd_bus_add_match(impl_->bus, &slot, rule.c_str(), &Impl::onSignal, data) < 0) {
            delete data;
            return {};
        }
    }
    {
        std::lock_guard lock(impl_->observerMutex);
        // Until this entry exists, deliver drops signals for the id, so the handler cannot run
        // half registered.
        impl_->observers[id] = Impl::Observer{std::move(handler), slot};
    }
    impl_->poke();
    // Holds the center weakly: an Observation that outlives it has nothing to remove, because
    // ~Impl frees the remaining slots.
    return Observation(weak_from_this(), id);
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    sd_bus_slot* slot = nullptr;
    {
        std::unique_lock lock(impl_->observerMutex);
        auto it = impl_->observers.find(id);
        if (it == impl_->observers.end()) {
            return;
        }
        slot = it->second.slot;
        // Erased before the wait, so queued deliveries for this id find nothing and only a handler
        // already running is waited for.
        impl_->observers.erase(it);
        // On the reading thread the wait could never end: dispatching is cleared only after the
        // current handler returns.
        if (std::this_thread::get_id() != impl_->threadID) {
            impl_->dispatchDone.wait(lock, [&] { return impl_->dispatching != id; });
        }
    }
    // onSignal runs only under this lock, so no callback can be using the pair while it is freed.
    std::lock_guard lock(impl_->busMutex);
    auto* data = static_cast<std::pair<Impl*, std::uint64_t>*>(sd_bus_slot_get_userdata(slot));
    sd_bus_slot_unref(slot);
    delete data;
}

// The source is left with id 0, so its destructor removes nothing.
NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // Ends the observation held so far, which can block until its handler has finished.
        reset();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationCenter::Observation::~Observation() { reset(); }

void NotificationCenter::Observation::reset() {
    if (id_ != 0) {
        if (auto center = center_.lock()) {
            center->removeObserver(id_);
        }
        id_ = 0;
    }
}

std::string NotificationCenter::uniqueName() const {
    std::lock_guard lock(impl_->busMutex);
    const char* name = nullptr;
    if (sd_bus_get_unique_name(impl_->bus, &name) < 0 || !name) {
        return {};
    }
    // Copied into the result while the lock is still held, as the text belongs to the connection.
    return name;
}

std::optional<std::string> NotificationCenter::nameOwner(std::string_view busName) {
    std::optional<std::string> owner;
    {
        std::lock_guard lock(impl_->busMutex);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string n(busName);
        if (sd_bus_call_method(impl_->bus, busService, busPath, busInterface, "GetNameOwner", &error, &reply, "s",
                               n.c_str()) >= 0) {
            const char* unique = nullptr;
            if (sd_bus_message_read(reply, "s", &unique) >= 0 && unique) {
                // Copied before the unref below frees the reply that holds the text.
                owner = unique;
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    impl_->poke();
    return owner;
}

bool NotificationCenter::requestName(std::string_view busName) {
    int r;
    {
        std::lock_guard lock(impl_->busMutex);
        // Flags of 0 neither queue for the name nor replace its owner. A name this connection
        // already holds also gives false, since sd-bus reports that as an error.
        r = sd_bus_request_name(impl_->bus, std::string(busName).c_str(), 0);
    }
    impl_->poke();
    return r >= 0;
}

bool NotificationCenter::releaseName(std::string_view busName) {
    int r;
    {
        std::lock_guard lock(impl_->busMutex);
        // Fails, and so gives false, for a name that nobody or another connection owns.
        r = sd_bus_release_name(impl_->bus, std::string(busName).c_str());
    }
    impl_->poke();
    return r >= 0;
}

std::optional<int> NotificationCenter::connectionPid(std::string_view uniqueName) {
    std::optional<int> pid;
    {
        std::lock_guard lock(impl_->busMutex);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const std::string name(uniqueName);
        if (sd_bus_call_method(impl_->bus, busService, busPath, busInterface, "GetConnectionUnixProcessID", &error, &reply,
                               "s", name.c_str()) >= 0) {
            std::uint32_t value = 0;
            // 0 is no process id and is treated as no answer.
            if (sd_bus_message_read(reply, "u", &value) >= 0 && value > 0) {
                pid = static_cast<int>(value);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    impl_->poke();
    return pid;
}

std::optional<unsigned> NotificationCenter::connectionUid(std::string_view uniqueName) {
    std::optional<unsigned> uid;
    {
        std::lock_guard lock(impl_->busMutex);
        // Asks the bus each time; the uids cache has no lock and belongs to the reading thread.
        uid = impl_->callUid(uniqueName, nullptr);
    }
    impl_->poke();
    return uid;
}

} // namespace quillfen::platform

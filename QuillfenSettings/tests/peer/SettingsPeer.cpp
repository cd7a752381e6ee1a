// A second process for the settings tests. It writes or reads defaults, or plays a
// part on the settings channel until its standard input closes.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Desktop/LoginItem.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Desktop/Notifications.hpp"

using namespace quillfen;

namespace {

// Bytes that arrive are thrown away, so the parent may write anything. End of input (0) and a read
// error (-1) both end the loop, so the peer also leaves when its parent dies and the pipe closes.
void waitForStdinToClose() {
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
}

// The flush in std::endl matters: output to a pipe is buffered, and a parent waiting for this line
// would otherwise see nothing while the peer blocks on its input.
void ready() {
    std::cout << "ready" << std::endl;
}

// Exit code 2 means a bad command line; 1 is kept for a missing session bus or a name that could
// not be claimed.
int usage() {
    std::cerr << "usage: settings_test_peer MODE ...\n";
    return 2;
}

} // namespace

// The defaults modes return before the bus connection is made, so they run without a session. The
// other modes share one order: register handlers, claim the name if the part needs it, print
// "ready", then wait. A parent that waits for "ready" therefore can't send a request before the
// handler is in place.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    std::string mode = argv[1];
    if (mode == "defaults-set" && argc == 6) {
        // The command line gives the two constructor arguments in reverse: "defaults-set A B key
        // 5" builds Defaults(B, A).
        platform::Defaults defaults(argv[3], argv[2]);
        // The value is JSON text, so a string needs its own quotes; a bare word such as dark makes
        // parse throw.
        defaults.set(argv[4], nlohmann::json::parse(argv[5]));
        return 0;
    }
    if (mode == "defaults-get" && argc == 5) {
        platform::Defaults defaults(argv[3], argv[2]);
        auto value = defaults.object(argv[4]);
        // A stored string "missing" is printed with its JSON quotes, so the bare word can only
        // mean that the key has no value.
        std::cout << (value ? value->dump() : "missing") << std::endl;
        return 0;
    }
    if (mode == "defaults-many" && argc == 6) {
        platform::Defaults defaults(argv[3], argv[2]);
        int count = std::stoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            // With prefix k and count 3 this writes k-0, k-1 and k-2, holding 0, 1 and 2. A count
            // of zero or less writes nothing.
            defaults.set(std::string(argv[4]) + "-" + std::to_string(i), i);
        }
        return 0;
    }

    auto center = platform::NotificationCenter::connectSession();
    if (!center) {
        std::cerr << "no session bus\n";
        return 1;
    }
    settings::SettingsChannel channel(center, platform::UserPaths::current());
    std::string appID(settings::DefaultsKey::appID);

    if (mode == "responder" && argc == 3) {
        // The app: owns the name and answers every request with the given text.
        std::string answer = argv[2];
        auto observation = channel.observeRequests([answer](settings::AppRequest request) {
            if (request == settings::AppRequest::enableOpenAtLogin) {
                // Throwing gives the tests one request that fails, while the others return text.
                throw std::runtime_error("the login item could not be registered");
            }
            return answer + ":" + settings::rawValue(request);
        });
        // On failure the peer exits without printing "ready", so a parent reading its output meets
        // the end of the stream.
        if (!center->requestName(appID)) {
            return 1;
        }
        ready();
        waitForStdinToClose();
        return 0;
    }
    if (mode == "app" && argc == 2) {
        // The app's answers: its login item as an autostart entry, no accessibility.
        platform::LoginItem item(platform::UserPaths::current(), appID);
        // The handler holds a reference to item, which stays valid because main does not leave
        // this block until standard input closes.
        auto observation = channel.observeRequests([&item](settings::AppRequest request) -> std::string {
            // Enabling and disabling break out to the shared return, so the answer is the state
            // read back after the change. A plain openAtLogin request changes nothing and takes
            // the same path.
            switch (request) {
            case settings::AppRequest::enableOpenAtLogin:
                item.enable(platform::Bundle::currentExecutable());
                break;
            case settings::AppRequest::disableOpenAtLogin:
                item.disable();
                break;
            case settings::AppRequest::accessibility:
                return "not granted";
            case settings::AppRequest::openAtLogin:
                break;
            }
            return item.isEnabled() ? "on" : "off";
        });
        if (!center->requestName(appID)) {
            return 1;
        }
        ready();
        waitForStdinToClose();
        return 0;
    }
    // The name is claimed but this mode registers no handler, so a client finds an owner that
    // never replies.
    if (mode == "silent" && argc == 2) {
        if (!center->requestName(appID)) {
            return 1;
        }
        ready();
        waitForStdinToClose();
        return 0;
    }
    // The exact argument counts fix the number of answers: two for "twice", none for "bare". An
    // empty list is what selects the bare reply in the handler.
    if ((mode == "twice" && argc == 4) || (mode == "bare" && argc == 2)) {
        // Answers each request twice (first, then second), or with neither value nor error.
        std::vector<std::string> answers;
        for (int i = 2; i < argc; ++i) {
            answers.emplace_back(argv[i]);
        }
        // This observes the raw notification because a handler given to observeRequests returns a
        // single string, which can express neither two replies nor an empty one.
        auto observation = center->observe(settings::SettingsChannel::requestName,
                                           [center, answers](const platform::Notification& n) {
                                               // Copying the id into the reply ties it to its
                                               // request. A request without a string id makes at or
                                               // std::get throw.
                                               auto id = std::get<std::string>(n.userInfo.at("id"));
                                               if (answers.empty()) {
                                                   center->post(settings::SettingsChannel::replyName, {{"id", id}});
                                               }
                                               for (const auto& a : answers) {
                                                   center->post(settings::SettingsChannel::replyName,
                                                                {{"id", id}, {"value", a}});
                                               }
                                           });
        if (!center->requestName(appID)) {
            return 1;
        }
        ready();
        waitForStdinToClose();
        return 0;
    }
    if (mode == "after-impostor" && argc == 3) {
        // The app, answering only once it has seen another process reply to the same
        // request: so the impostor's reply always arrives first.
        std::string answer = argv[2];
        // The main thread is blocked reading standard input while the handlers run on another, so
        // the shared set needs a lock. Both objects are captured by reference and declared before
        // the observations, so they are destroyed after them.
        std::mutex lock;
        std::set<std::string> requests;
        auto onRequest = center->observe(settings::SettingsChannel::requestName, [&](const platform::Notification& n) {
            std::lock_guard guard(lock);
            requests.insert(std::get<std::string>(n.userInfo.at("id")));
        });
        auto onReply = center->observe(settings::SettingsChannel::replyName, [&, center](const platform::Notification& n) {
            // A reply sent over this same connection must not count as the other process's reply.
            if (n.sender == center->uniqueName()) {
                return;
            }
            auto id = std::get<std::string>(n.userInfo.at("id"));
            {
                // The inner scope releases the lock before the answer is posted.
                std::lock_guard guard(lock);
                // erase returns 1 for a request that is still waiting and 0 for one that is
                // unknown or already answered, so two foreign replies to one id bring a single
                // answer.
                if (!requests.erase(id)) {
                    return;
                }
            }
            center->post(settings::SettingsChannel::replyName, {{"id", id}, {"value", answer}});
        });
        if (!center->requestName(appID)) {
            return 1;
        }
        ready();
        waitForStdinToClose();
        return 0;
    }
    // The name is never claimed here, so these replies come from a connection that this mode has
    // not made the app's.
    if (mode == "impostor" && argc == 3) {
        // Not the app: replies to every request at once.
        std::string answer = argv[2];
        auto observation = center->observe(settings::SettingsChannel::requestName,
                                           [center, answer](const platform::Notification& n) {
                                               auto id = std::get<std::string>(n.userInfo.at("id"));
                                               center->post(settings::SettingsChannel::replyName,
                                                            {{"id", id}, {"value", answer}});
                                           });
        ready();
        waitForStdinToClose();
        return 0;
    }
    if (mode == "post-changed" && argc >= 2) {
        // "post-changed a b" sends the list a, b; with no further arguments the range is empty and
        // an empty list is posted.
        std::vector<std::string> keys(argv + 2, argv + argc);
        channel.postChanged(keys);
        return 0;
    }
    return usage();
}

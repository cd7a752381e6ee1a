#include "X11Session.hpp"

#include <cctype>
#include <csignal>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/Subprocess.hpp"

namespace quillfen::ui::viewtest {

namespace {
X11Session* running = nullptr;
// Xvfb and openbox start in well under a second; many tests start theirs at once on a
// loaded two-core machine.
constexpr std::chrono::seconds startLimit{120};
} // namespace

X11Session& X11Session::current() {
    if (!running) {
        throw std::logic_error("no X11 session");
    }
    return *running;
}

X11Session::X11Session() {
    // -displayfd 1: Xvfb picks a free display and writes its number when it is ready.
    // -noreset: by default the server resets when its last client leaves and drops the
    // clients still connecting then; the probes below come and go while openbox connects.
    testing::Process::Options server;
    server.argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    server_ = std::make_unique<testing::Process>(server);
    std::string number = server_->readLine(startLimit);
    if (number.empty()) {
        server_->signal(SIGTERM);
        const auto outcome = server_->finish();
        throw std::runtime_error("Xvfb did not start; it said: " + outcome.err);
    }
    display_ = ":" + number;
    testing::Process::Options manager;
    manager.argv = {"/usr/bin/openbox", "--sm-disable"};
    manager.environment = {{"DISPLAY", display_}};
    windowManager_ = std::make_unique<testing::Process>(manager);
    // The manager owns the screen once it answers for _NET_SUPPORTING_WM_CHECK; one that
    // ended will not.
    bool managed = false;
    testing::waitUntil(
        [&] {
            managed = run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
            return managed || windowManager_->hasExited();
        },
        startLimit);
    if (!managed) {
        // What openbox said tells a crash from a slow start next time.
        windowManager_->signal(SIGTERM);
        const auto outcome = windowManager_->finish();
        throw std::runtime_error("openbox did not take the screen on " + display_ + "; it said: " + outcome.out +
                                 outcome.err);
    }
    running = this;
}

X11Session::~X11Session() {
    running = nullptr;
    windowManager_.reset();
    server_.reset();
}

std::string X11Session::run(const std::vector<std::string>& argv) const {
    platform::SubprocessOptions options;
    options.argv = argv;
    auto environment = platform::Subprocess::currentEnvironment();
    std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("DISPLAY="); });
    environment.push_back("DISPLAY=" + display_);
    options.environment = environment;
    options.deadline = std::chrono::seconds(20);
    return platform::Subprocess::run(options).stdoutData;
}

WindowInfo windowInfo(const std::string& id) {
    std::istringstream lines(X11Session::current().run({"/usr/bin/xwininfo", "-id", id}));
    WindowInfo info;
    std::string line;
    auto value = [&](const char* key, int& out) {
        if (auto at = line.find(key); at != std::string::npos) {
            out = std::stoi(line.substr(at + std::strlen(key)));
        }
    };
    while (std::getline(lines, line)) {
        value("Absolute upper-left X:", info.x);
        value("Absolute upper-left Y:", info.y);
        value("Width:", info.width);
        value("Height:", info.height);
        if (line.find("Map State: IsViewable") != std::string::npos) {
            info.viewable = true;
        }
    }
    return info;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

} // namespace quillfen::ui::viewtest

#include "testing/IBusDaemon.hpp"

#include <csignal>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quillfen::testing {

IBusDaemon::IBusDaemon(TempHome& home) : socket_(home.runtime() / "ibus"), addressFile_(home.root() / "ibus-address") {
    home.setEnv("IBUS_ADDRESS", address());
    home.setEnv("IBUS_ADDRESS_FILE", addressFile_.string());
    home.setEnv("GSETTINGS_BACKEND", "keyfile");
}

IBusDaemon::~IBusDaemon() { stop(); }

void IBusDaemon::start(const fs::path& extraComponents) {
    stop();
    std::error_code ec;
    fs::remove(socket_, ec);
    fs::remove(addressFile_, ec);
    EnvironmentChanges environment;
    if (!extraComponents.empty()) {
        environment["IBUS_COMPONENT_PATH"] = extraComponents.string() + ":/usr/share/ibus/component";
    }
    daemon_ = std::make_unique<Process>(Process::Options{
        .argv = {"/usr/bin/ibus-daemon", "--address=" + address(), "--panel=disable", "--config=disable",
                 "--emoji-extension=disable", "--cache=none"},
        .environment = environment,
        .output = Process::Output::inherit});
    // The address file comes after the socket listens: a client that finds it connects.
    auto written = [&] {
        std::error_code missing;
        return fs::exists(addressFile_, missing) && readFile(addressFile_).find("IBUS_DAEMON_PID=") != std::string::npos;
    };
    if (!waitUntil([&] { return written() || daemon_->hasExited(); }) || !written()) {
        stop();
        throw std::runtime_error("ibus-daemon did not start");
    }
}

void IBusDaemon::stop() {
    if (daemon_) {
        daemon_->signal(SIGTERM);
        daemon_->finish();
        daemon_.reset();
    }
}

} // namespace quillfen::testing

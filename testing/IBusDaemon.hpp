#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::testing {

// A private ibus-daemon for one test. Made before the test's bus, it points IBUS_ADDRESS
// and IBUS_ADDRESS_FILE into the test's home (and GSettings at a keyfile there), so the
// bus's activations and every IBus client the test starts find this daemon: libibus reads
// the variable, while Qt's and GTK's input modules read only the address file, which by
// default is keyed by the machine and the X display. start() runs the daemon, stop() ends it.
class IBusDaemon {
public:
    explicit IBusDaemon(TempHome& home);
    ~IBusDaemon();
    IBusDaemon(const IBusDaemon&) = delete;
    IBusDaemon& operator=(const IBusDaemon&) = delete;

    // Returns once the daemon has written its address file; throws when it does not.
    // IBus reads engines from extra component folders only when told so.
    void start(const std::filesystem::path& extraComponents = {});
    void stop();

    const std::filesystem::path& addressFile() const { return addressFile_; }
    std::string address() const { return "unix:path=" + socket_.string(); }

private:
    std::filesystem::path socket_;
    std::filesystem::path addressFile_;
    std::unique_ptr<Process> daemon_;
};

} // namespace quillfen::testing

#pragma once
#include <memory>
#include <string>

#include "testing/Process.hpp"

namespace quillfen::ui::viewtest {

// A private X server (Xvfb on a free display) with openbox managing its windows.
class X11Session {
public:
    X11Session();
    ~X11Session();
    // The session of this test process.
    static X11Session& current();
    const std::string& display() const { return display_; }
    // Runs an X client tool against this display; its standard output.
    std::string run(const std::vector<std::string>& argv) const;

private:
    std::unique_ptr<testing::Process> server_;
    std::unique_ptr<testing::Process> windowManager_;
    std::string display_;
};

} // namespace quillfen::ui::viewtest

#pragma once
#include <memory>
#include <string>
#include <vector>

#include "testing/Process.hpp"

namespace quillfen::ui::viewtest {

// What xwininfo says of a window: its place on the root window and its size, of the part
// that shows where a shape cuts it.
struct WindowInfo {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    bool viewable = false;
};

// A private X server (Xvfb on a free display) with openbox managing its windows. The
// first one made is the test process's own; others, of other screen sizes, serve the
// programs a test starts on them.
class X11Session {
public:
    // The screen as Xvfb takes it: width x height x depth.
    explicit X11Session(const std::string& screen = "1280x800x24");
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

// xwininfo of a window of the current session, or of another.
WindowInfo windowInfo(const std::string& id);
WindowInfo windowInfo(const std::string& id, const X11Session& session);
// Without trailing blanks and newlines.
std::string trimmed(std::string text);

} // namespace quillfen::ui::viewtest

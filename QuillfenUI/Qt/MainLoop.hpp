#pragma once

namespace quillfen::ui {

// The app's main thread runs Qt's own event loop, not GLib's default main context.
// Libraries the app calls on worker threads attach their connections to that context
// unasked (libatspi does so with each application's bus while the caret reader walks a
// tree): a main thread iterating it would run their handlers in the middle of the
// worker's calls, and the library's state is not made for that.
class OwnMainLoop {
public:
    // Before the application object exists: Qt chooses its event loop as it starts.
    OwnMainLoop();
    // Once the application exists: programs the app starts get the environment as it
    // was. Threads Qt starts later run GLib loops of their own contexts, which is safe.
    void restore();
    ~OwnMainLoop() { restore(); }

    OwnMainLoop(const OwnMainLoop&) = delete;
    OwnMainLoop& operator=(const OwnMainLoop&) = delete;

private:
    bool set_ = false;
    bool wasEmpty_ = false;
};

} // namespace quillfen::ui

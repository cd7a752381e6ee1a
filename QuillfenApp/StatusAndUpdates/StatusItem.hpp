#pragma once
#include <QImage>

#include <functional>
#include <memory>
#include <string>

namespace quillfen::app {

// The app's item in the desktop's tray: a StatusNotifierItem on the session bus, served
// on the Qt main thread from its own connection. Our own sd-bus item rather than Qt's
// system tray: that one needs the widgets module and its QApplication in a Quick app.
// Main thread only.
class StatusItem {
public:
    static constexpr const char* objectPath = "/StatusNotifierItem";
    static constexpr const char* interface = "org.kde.StatusNotifierItem";
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

    // None without a session bus. A missing tray host is said once in the log; the item
    // registers as soon as a host's watcher appears.
    static std::unique_ptr<StatusItem> create();
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    // A click on the item, left or right, at a point on the screen (top-left origin).
    std::function<void(int x, int y)> onActivate;

    // The dot on the icon, the tooltip and the label while an update is waiting.
    void showUpdateDot(bool available);
    bool registered() const { return registered_; }

    // The icon at one size: the symbol in the ink colour, with the accent dot in the
    // top-right corner when asked.
    static QImage icon(int size, bool dot);

    struct Bus;

private:
    StatusItem();
    void pump();
    void registerWithWatcher(bool logMissing);
    void announce(const char* member);

    std::unique_ptr<Bus> bus_;
    std::string service_;
    bool dot_ = false;
    bool registered_ = false;

    friend struct StatusItemCalls;
};

} // namespace quillfen::app

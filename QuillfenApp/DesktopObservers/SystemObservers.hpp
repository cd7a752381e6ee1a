#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace quillfen::platform {
class AppearanceWatch;
}
namespace quillfen::caret {
class ActiveApplicationWatch;
}

namespace quillfen::app {

class FontsWatch;

// The three desktop changes the running app follows, on the Qt main thread: the desktop
// portal's light or dark (each announcement runs its handler half a second later, as
// the desktop settles), the fonts folders (a burst of changes runs its handler once),
// and another application coming to the front. Each is absent where the desktop has no
// such source (no session bus, no X server).
class SystemObservers {
public:
    static constexpr std::chrono::milliseconds appearanceDelay{500};
    static constexpr std::chrono::milliseconds fontsSettle{300};

    struct Handlers {
        std::function<void()> appearanceChanged;
        std::function<void()> fontsChanged;
        std::function<void()> applicationActivated;
    };

    SystemObservers(Handlers handlers, std::vector<std::filesystem::path> fontFolders);
    ~SystemObservers();
    SystemObservers(const SystemObservers&) = delete;
    SystemObservers& operator=(const SystemObservers&) = delete;

    bool watchesAppearance() const { return appearance_ != nullptr; }
    bool watchesApplications() const { return applications_ != nullptr; }

private:
    Handlers handlers_;
    std::unique_ptr<platform::AppearanceWatch> appearance_;
    std::unique_ptr<FontsWatch> fonts_;
    std::unique_ptr<caret::ActiveApplicationWatch> applications_;
    std::unique_ptr<QTimer> fontsTimer_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace quillfen::app

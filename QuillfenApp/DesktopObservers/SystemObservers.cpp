/*
 * Connects three descriptor-based desktop sources to the handlers through the Qt event loop. Each
 * source that opened gets a notifier that reads it when its descriptor is ready; appearance and
 * font changes then wait on a timer, while an activated application is passed on at once.
 */
#include "QuillfenApp/DesktopObservers/SystemObservers.hpp"

#include "QuillfenApp/DesktopObservers/FontsWatch.hpp"
#include "QuillfenCaret/ActiveApplicationWatch.hpp"
#include "platform/Desktop/Appearance.hpp"

#include <QSocketNotifier>
#include <QTimer>

namespace quillfen::app {

SystemObservers::SystemObservers(Handlers handlers, std::vector<std::filesystem::path> fontFolders)
    : handlers_(std::move(handlers)),
      appearance_(platform::AppearanceWatch::open()),
      fonts_(std::make_unique<FontsWatch>(std::move(fontFolders))),
      applications_(caret::ActiveApplicationWatch::x11()),
      fontsTimer_(std::make_unique<QTimer>()) {
    auto onReadable = [this](int fd, std::function<void()> read) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, std::move(read));
        notifiers_.push_back(std::move(notifier));
    };
    if (appearance_) {
        onReadable(appearance_->fd(), [this] {
            if (appearance_->process()) {
                // Every announcement runs once on its own; runs are not merged.
                QTimer::singleShot(appearanceDelay, [this, alive = std::weak_ptr(lifetime_)] {
                    // The single shot is not owned by this object and can fire after its
                    // destruction, so lifetime_ is checked before handlers_ is touched.
                    if (alive.lock() && handlers_.appearanceChanged) {
                        handlers_.appearanceChanged();
                    }
                });
            }
        });
    }
    if (fonts_->fd() >= 0) {
        fontsTimer_->setSingleShot(true);
        fontsTimer_->setInterval(fontsSettle);
        QObject::connect(fontsTimer_.get(), &QTimer::timeout, [this] {
            if (handlers_.fontsChanged) {
                handlers_.fontsChanged();
            }
        });
        onReadable(fonts_->fd(), [this] {
            if (fonts_->dispatch()) {
                // Starting again resets the wait: changes at 0, 100 and 250 ms run the handler
                // once, at 550 ms.
                fontsTimer_->start();
            }
        });
    }
    if (applications_) {
        applications_->onActivate = [this] {
            if (handlers_.applicationActivated) {
                handlers_.applicationActivated();
            }
        };
        onReadable(applications_->fd(), [this] { applications_->dispatch(); });
    }
}

// Defined here because the header only declares the member types, and unique_ptr needs them
// complete to delete them.
SystemObservers::~SystemObservers() = default;

} // namespace quillfen::app

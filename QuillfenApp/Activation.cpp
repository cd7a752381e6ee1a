/*
 * Looks twice, one settle delay apart, whether a shown window has become the active one, and asks
 * for it in between. The call only queues a timer and returns; both looks run later from the
 * application object's event loop, and the outcome goes out through done once.
 */
#include "QuillfenApp/Activation.hpp"

#include "QuillfenCaret/WindowActivation.hpp"
#include "platform/Desktop/Log.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace quillfen::app {

namespace {

platform::Log& log() {
    static platform::Log log{"Quillfen", "app"};
    return log;
}

} // namespace

void ensureActivated(QWindow& window, std::function<void(Activation)> done, std::chrono::milliseconds settle) {
    auto finish = [done](Activation outcome) {
        if (done) {
            done(outcome);
        }
    };
    QPointer<QWindow> target(&window);
    QTimer::singleShot(settle, QCoreApplication::instance(), [target, finish, settle] {
        std::shared_ptr<caret::WindowActivation> activation;
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            activation = caret::WindowActivation::x11();
        }
        // The window can be destroyed during the wait, which empties the QPointer, and activation
        // stays null on every platform but xcb. Both are ruled out before winId(), which needs a
        // live window.
        if (!target || !activation) {
            finish(Activation::unavailable);
            return;
        }
        const auto id = static_cast<std::uint32_t>(target->winId());
        if (activation->isActive(id)) {
            finish(Activation::active);
            return;
        }
        log().info("activation turned down; asking the window manager again");
        activation->activate(id);
        // The lambda's copy of the shared pointer keeps activation alive until the second look.
        // With the default settle of 300 ms that look comes about 600 ms after the call.
        QTimer::singleShot(settle, QCoreApplication::instance(), [target, activation, id, finish] {
            if (target && activation->isActive(id)) {
                finish(Activation::askedAgain);
                return;
            }
            log().error("bringing the window to the front failed");
            finish(Activation::turnedDown);
        });
    });
}

} // namespace quillfen::app

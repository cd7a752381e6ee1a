/*
 * Links the sign-in sheet to the runtimes pane: it offers the sheet's QML to the pane's
 * controller, and passes the sheet's requests on to that controller, the desktop or the sizing
 * rules. The service keeps a reference to the controller and is its QObject child, so the
 * controller must be what ends its life.
 */
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"

#include <QDesktopServices>
#include <QQmlEngine>

#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "QuillfenUI/Qt/ScreenFit.hpp"

void qml_register_types_Quillfen_XcodeSignIn();

namespace quillfen::xcodesignin {

XcodeSignIn::XcodeSignIn(runtimespane::RuntimesPaneController& runtimes, runtimespane::signin::Site site,
                         OpenOutside openOutside, bool sandboxOff)
    : QObject(&runtimes), runtimes_(runtimes), site_(std::move(site)), openOutside_(std::move(openOutside)),
      sandboxOff_(sandboxOff) {}

XcodeSignIn* XcodeSignIn::offer(QQmlEngine& engine, runtimespane::RuntimesPaneController& runtimes,
                                runtimespane::signin::Site site, OpenOutside openOutside, bool sandboxOff) {
    ui::useQmlModule(engine, &qml_register_types_Quillfen_XcodeSignIn);
    // Calling an empty std::function throws, so the default is filled in before the service stores
    // it.
    if (!openOutside) {
        openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    auto* service = new XcodeSignIn(runtimes, std::move(site), std::move(openOutside), sandboxOff);
    runtimes.offerSignIn(service, QUrl(QStringLiteral("qrc:/qt/qml/Quillfen/XcodeSignIn/XcodeSignInSheet.qml")));
    return service;
}

void XcodeSignIn::openOutside(const QUrl& url) const { openOutside_(url); }

void XcodeSignIn::saveSession(const std::string& cookieHeader) const { runtimes_.saveAppleSession(cookieHeader); }

QSizeF XcodeSignIn::sheetSize(qreal windowWidth, qreal windowHeight) const {
    std::optional<runtimespane::signin::Size> window;
    // One side at zero or below is enough to leave the size out: 900 by 0 passes none, not a flat
    // window.
    if (windowWidth > 0 && windowHeight > 0) {
        window = runtimespane::signin::Size{windowWidth, windowHeight};
    }
    auto size = runtimespane::signin::sheetSize(window);
    return {size.width, size.height};
}

void XcodeSignIn::fitWindow(QWindow* window) const {
    // QML can pass null here, for instance when the window has already gone.
    if (window) {
        ui::fitOnScreen(*window);
    }
}

} // namespace quillfen::xcodesignin

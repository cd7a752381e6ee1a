#pragma once
#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "QuillfenApp/RuntimesPaneModel/SignInRules.hpp"

class QQmlEngine;

namespace quillfen::runtimespane {
class RuntimesPaneController;
}

namespace quillfen::xcodesignin {

// What the sign-in sheet is given besides the pane's controller: where the sign-in may
// go, how an address opens in the user's browser, and the pane to save the session
// through. Lives as long as the pane's controller.
class XcodeSignIn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("offered by the app")
public:
    using OpenOutside = std::function<void(const QUrl&)>;

    // sandboxOff: the user turned the web engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX).
    XcodeSignIn(runtimespane::RuntimesPaneController& runtimes, runtimespane::signin::Site site,
                OpenOutside openOutside, bool sandboxOff = false);

    // Registers the sheet's views with the engine and offers the sheet to the pane. The
    // default opens addresses with the desktop's handler.
    static XcodeSignIn* offer(QQmlEngine& engine, runtimespane::RuntimesPaneController& runtimes,
                              runtimespane::signin::Site site = {}, OpenOutside openOutside = {},
                              bool sandboxOff = false);

    const runtimespane::signin::Site& site() const { return site_; }
    bool sandboxOff() const { return sandboxOff_; }
    void openOutside(const QUrl& url) const;
    void saveSession(const std::string& cookieHeader) const;

    // The sheet's size for the settings window's content area (none when not positive).
    Q_INVOKABLE QSizeF sheetSize(qreal windowWidth, qreal windowHeight) const;
    // Once the sheet has gone: the window it was shown over, back inside its screen.
    Q_INVOKABLE void fitWindow(QWindow* window) const;

private:
    runtimespane::RuntimesPaneController& runtimes_;
    runtimespane::signin::Site site_;
    OpenOutside openOutside_;
    bool sandboxOff_;
};

} // namespace quillfen::xcodesignin

// The sign-in's web engine, loaded by the app only when the sheet first shows.
#include "QuillfenApp/XcodeSignIn/WebEngine.hpp"

#include <QMetaMethod>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace quillfen::xcodesignin::web {

namespace {

// Every request of the profile, reported on the main thread: the web view tells of no
// mixed content itself.
class ContentWatch : public QWebEngineUrlRequestInterceptor {
public:
    // The parent owns this object, while the receiver only bounds how long reports are delivered;
    // the two lifetimes may differ.
    ContentWatch(QObject* parent, QObject* receiver, std::function<void(bool, bool)> requested)
        : QWebEngineUrlRequestInterceptor(parent), receiver_(receiver), requested_(std::move(requested)) {}

    // On the engine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        QString scheme = info.requestUrl().scheme();
        // QUrl keeps schemes in lower case, so exact comparison is enough: "http" and "ws" count
        // as insecure, while "https", "wss" and "data" do not.
        bool insecure = scheme == QLatin1String("http") || scheme == QLatin1String("ws");
        bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        // The request info is good only during this call, so the lambda carries two plain bools.
        // The receiver is tested inside it, when the report is delivered, because it may have gone
        // while the call was queued.
        QMetaObject::invokeMethod(
            this, [this, mainFrame, insecure] { if (receiver_ && requested_) requested_(mainFrame, insecure); },
            Qt::AutoConnection);
    }

private:
    QPointer<QObject> receiver_;
    std::function<void(bool, bool)> requested_;
};

// With no default label a compiler can point out a status the switch leaves out; a value outside
// the four ends up as failed.
Loading::Status statusOf(QWebEngineLoadingInfo::LoadStatus status) {
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return Loading::Status::started;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return Loading::Status::stopped;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return Loading::Status::succeeded;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        return Loading::Status::failed;
    }
    return Loading::Status::failed;
}

} // namespace

// A web view's requests and loads, for the hooks; goes with its receiver.
class ViewWatch : public QObject {
    Q_OBJECT
public:
    // The hooks are called without checking that they are set, so the caller must supply all
    // three.
    ViewWatch(QObject* receiver, ViewHooks hooks) : QObject(receiver), hooks_(std::move(hooks)) {}

public slots:
    // The hook answers before this returns, so the request is settled within the signal. Subframe
    // navigations are put to it too, told apart by the flag.
    void onNavigationRequested(QWebEngineNavigationRequest* request) {
        if (hooks_.navigation(request->url(), request->isMainFrame())) {
            request->accept();
        } else {
            request->reject();
        }
    }
    void onNewWindowRequested(QWebEngineNewWindowRequest* request) { hooks_.newWindow(request->requestedUrl()); }
    void onLoadingChanged(const QWebEngineLoadingInfo& info) {
        hooks_.loading({.status = statusOf(info.status()),
                        .errorPage = info.isErrorPage(),
                        .errorCode = info.errorCode(),
                        .errorString = info.errorString()});
    }

private:
    ViewHooks hooks_;
};

namespace {

class QtEngine final : public Engine {
public:
    QObject* makeProfile(QObject* parent, QObject* receiver, ProfileHooks hooks) override {
        auto* profile = new QQuickWebEngineProfile(parent); // no storage name: off the record
        // The profile does not take ownership of an interceptor, so making it the profile's child
        // is what frees it.
        profile->setUrlRequestInterceptor(new ContentWatch(profile, receiver, std::move(hooks.requested)));
        auto* cookies = profile->cookieStore();
        // The receiver is the connection's context: cookie reports end when it is destroyed, even
        // if the profile lives on.
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, receiver, std::move(hooks.cookieAdded));
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, receiver, std::move(hooks.cookieRemoved));
        return profile;
    }

    // All or nothing: returns true only when all three signals are connected.
    bool follow(QObject* webView, QObject* receiver, ViewHooks hooks) override {
        auto* watch = new ViewWatch(receiver, std::move(hooks));
        // The view's requests come as its own subclasses of the engine's request types (a
        // pointer to one is a pointer to its base), so its signals are found by name.
        const QMetaObject* meta = webView->metaObject();
        auto wire = [&](const char* signal, const char* slot) {
            for (int i = 0; i < meta->methodCount(); ++i) {
                QMetaMethod method = meta->method(i);
                if (method.methodType() == QMetaMethod::Signal && method.name() == signal &&
                    method.parameterCount() == 1) {
                    // Connecting by index compares no parameter types, which lets a slot taking
                    // the base pointer receive the subclass pointer.
                    return QMetaObject::connect(webView, i, watch, watch->metaObject()->indexOfSlot(slot)) !=
                           QMetaObject::Connection();
                }
            }
            return false;
        };
        // Slot signatures must be in Qt's normalized form for indexOfSlot to find them, so the
        // const reference parameter of onLoadingChanged is written as a plain type.
        bool wired = wire("navigationRequested", "onNavigationRequested(QWebEngineNavigationRequest*)") &&
                     wire("newWindowRequested", "onNewWindowRequested(QWebEngineNewWindowRequest*)") &&
                     wire("loadingChanged", "onLoadingChanged(QWebEngineLoadingInfo)");
        if (!wired) {
            // If navigationRequested was connected but newWindowRequested was not found, deleting
            // the watch also drops the first connection, leaving none behind.
            delete watch;
        }
        return wired;
    }
};

} // namespace

} // namespace quillfen::xcodesignin::web

// C linkage keeps the symbol name unmangled and default visibility exports it, so it can be looked
// up by name at run time. The engine stays owned here; callers must not delete it.
extern "C" __attribute__((visibility("default"))) quillfen::xcodesignin::web::Engine* quillfen_sign_in_web_engine() {
    static quillfen::xcodesignin::web::QtEngine engine;
    return &engine;
}

#include "WebEngineLibrary.moc"

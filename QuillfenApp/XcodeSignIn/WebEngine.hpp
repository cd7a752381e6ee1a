#pragma once
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class QObject;

namespace quillfen::xcodesignin::web {

// A page load as the sign-in follows it.
struct Loading {
    enum class Status { started, stopped, succeeded, failed };
    Status status = Status::started;
    bool errorPage = false;
    int errorCode = 0;
    QString errorString;
};

// What the profile reports, on the main thread, while its receiver lives.
struct ProfileHooks {
    // Every request: whether it is a page's main frame, and whether it goes over an
    // insecure scheme.
    std::function<void(bool mainFrame, bool insecure)> requested;
    std::function<void(const QNetworkCookie&)> cookieAdded;
    std::function<void(const QNetworkCookie&)> cookieRemoved;
};

// What the web view reports, while its receiver lives.
struct ViewHooks {
    // Whether the navigation may go ahead.
    std::function<bool(const QUrl& url, bool mainFrame)> navigation;
    std::function<void(const QUrl& url)> newWindow;
    std::function<void(const Loading&)> loading;
};

// The web engine's side of the sign-in, in a library of its own that the app loads the
// first time the sheet shows: linked into the app, the engine would map Chromium and open
// an OpenGL context in every run. Nothing here names the engine's types.
class Engine {
public:
    virtual ~Engine() = default;
    // An off-the-record profile, owned by parent; its hooks stop when receiver goes.
    virtual QObject* makeProfile(QObject* parent, QObject* receiver, ProfileHooks hooks) = 0;
    // Follows a web view's requests and loads; false when it lacks the signals for that.
    virtual bool follow(QObject* webView, QObject* receiver, ViewHooks hooks) = 0;
};

// The engine, loaded once; null when its library cannot be loaded, with the reason.
Engine* engine(std::string& problem);

} // namespace quillfen::xcodesignin::web

// The library's one entry point.
extern "C" quillfen::xcodesignin::web::Engine* quillfen_sign_in_web_engine();

/*
 * Drives a web view through a sign-in and hands the decisions to a SignInSession. Calls go in
 * order: setService makes the session, prepare the profile, and start ties in the view and loads
 * the account page; prepare and start do nothing when an earlier step is missing. The view's
 * signals then lead to refresh, which copies its state for the window and emits changed, while
 * navigations, loads and cookies go to the session. The server's certificates are fetched on a
 * pool thread and handed back through the application object.
 */
#include "QuillfenApp/XcodeSignIn/AppleSignInBrowser.hpp"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QThreadPool>

#include <unistd.h>

namespace quillfen::xcodesignin {

using namespace runtimespane::signin;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Host and path are taken fully encoded, so an international host arrives in its ASCII form:
// "bücher.example" becomes "xn--bcher-kva.example", and cannot pass for another by its look.
Address addressOf(const QUrl& url) {
    return {.scheme = url.scheme().toStdString(),
            .host = url.host(QUrl::FullyEncoded).toStdString(),
            .path = url.path(QUrl::FullyEncoded).toStdString()};
}

// Chromium's "aborted" (ERR_ABORTED): what our policy's cancel and a stop cause.
constexpr int abortedCode = -3;

} // namespace

AppleSignInBrowser::AppleSignInBrowser(QObject* parent) : QObject(parent) {}

AppleSignInBrowser::~AppleSignInBrowser() {
    if (webView_) {
        // Cut first, so no signal of a view that lives on reaches a half-destroyed browser.
        QObject::disconnect(webView_, nullptr, this, nullptr);
    }
    // The sheet's web view may go after its browser: the profile must outlive it.
    if (profile_) {
        // Children are deleted at once with their parent, so the profile is detached first and
        // then left to the event loop.
        profile_->setParent(nullptr);
        profile_->deleteLater();
    }
}

// A different service starts a fresh session; setting the same one again keeps the session and its
// progress.
void AppleSignInBrowser::setService(XcodeSignIn* service) {
    if (service_ == service) {
        return;
    }
    service_ = service;
    // The service is looked up when a page is to be opened, not captured here, so the link is
    // dropped if there is none by then.
    session_ = std::make_unique<SignInSession>(service->site(), [this](const std::string& url) {
        if (service_) {
            service_->openOutside(QUrl(q(url)));
        }
    });
    session_->status.changed.connect([this] { emit changed(); });
    emit serviceChanged();
    emit changed();
}

QObject* AppleSignInBrowser::profile() const { return profile_; }

// Makes the profile once; later calls return at the top. Failures go to the session, so the window
// shows them through the same status as a page that fails to load.
void AppleSignInBrowser::prepare() {
    if (profile_ || !session_) {
        return;
    }
    // Chromium ends the whole program when it runs as root with its sandbox on.
    if (geteuid() == 0 && !(service_ && service_->sandboxOff())) {
        session_->loadFailed({LoadFailure::Kind::other, "the web view does not run for the root user"});
        return;
    }
    std::string problem;
    auto* engine = web::engine(problem);
    if (!engine) {
        session_->loadFailed({LoadFailure::Kind::other, "the web view could not be loaded: " + problem});
        return;
    }
    // The cookie callbacks are in place from the start, so cookies set by the very first page are
    // gathered too.
    profile_ = engine->makeProfile(this, this,
                                   {.requested = [this](bool mainFrame, bool insecure) { requested(mainFrame, insecure); },
                                    .cookieAdded = [this](const QNetworkCookie& cookie) { cookieAdded(cookie); },
                                    .cookieRemoved = [this](const QNetworkCookie& cookie) { cookieRemoved(cookie); }});
    emit profileChanged();
}

// The reset must come before the insecure flag is looked at: a main page that is itself insecure
// then ends up as mixed. Requests from inner frames can set the flag but not clear it.
void AppleSignInBrowser::requested(bool mainFrame, bool insecure) {
    if (mainFrame) {
        mixed_ = false; // a new page: until it loads something insecure
        trusted_ = false; // until it has loaded
    }
    if (insecure) {
        mixed_ = true;
    }
    refresh();
}

// Takes one view for the life of the browser: once webView_ is set, further calls do nothing.
void AppleSignInBrowser::start(QObject* webView) {
    if (!session_ || !profile_ || webView_ || !webView) {
        return;
    }
    // The callback holds the service weakly and not the browser, so a header that arrives after
    // the service is gone is dropped.
    QPointer<XcodeSignIn> service = service_;
    if (!session_->start([service](const std::string& header) {
            if (service) {
                service->saveSession(header);
            }
        })) {
        return;
    }
    // Set before anything is connected, as refresh returns early without it.
    webView_ = webView;
    // The view's own change signals, as its properties announce them.
    const QMetaObject* meta = webView->metaObject();
    // The view is known only as a QObject, so signals and slot are joined by index. The slot is
    // found by its text: renaming refresh would still compile, but these connections would fail at
    // run time.
    int refreshSlot = metaObject()->indexOfSlot("refresh()");
    for (const char* name : {"url", "loading", "loadProgress", "canGoBack"}) {
        QMetaProperty property = meta->property(meta->indexOfProperty(name));
        // A property the view lacks comes back invalid and has no notify signal, so it is skipped
        // here.
        if (property.hasNotifySignal()) {
            QMetaObject::connect(webView, property.notifySignalIndex(), this, refreshSlot);
        }
    }
    std::string problem;
    bool followed = web::engine(problem)->follow(
        webView, this,
        {.navigation = [this](const QUrl& url, bool mainFrame) { return navigationRequested(url, mainFrame); },
         .newWindow = [this](const QUrl& url) { newWindowRequested(url); },
         .loading = [this](const web::Loading& loading) { loadingChanged(loading); }});
    // Without these hooks no navigation would be put to the session, so no page is loaded at all.
    if (!followed) {
        qWarning("the sign-in's web view lacks the signals the browser follows");
        return;
    }
    // Comes last, so that even the first navigation passes through the hooks above.
    webView->setProperty("url", QUrl(q(session_->site().accountPage)));
}

// Before the first page there is no address at all, rather than one with empty fields.
std::optional<Address> AppleSignInBrowser::currentAddress() const {
    if (url_.isEmpty()) {
        return std::nullopt;
    }
    return addressOf(url_);
}

// Copies the view's state in one go, whichever signal called it. secure_ needs an HTTPS address,
// no insecure request since the page began, and a load that ended well; trusted_ and mixed_ must
// therefore be up to date before the call.
void AppleSignInBrowser::refresh() {
    if (!webView_) {
        return;
    }
    QUrl url = webView_->property("url").toUrl();
    // Compared before url_ is overwritten, so progress and loading signals do not start a probe.
    bool urlChanged = url != url_;
    url_ = url;
    // The engine refuses a page whose certificate it does not trust, so a page loaded over
    // HTTPS stands for a checked server.
    secure_ = !url.isEmpty() && url.scheme() == QLatin1String("https") && !mixed_ && trusted_;
    // The view counts from 0 to 100, the window from 0 to 1: 45 becomes 0.45.
    progress_ = webView_->property("loadProgress").toInt() / 100.0;
    loading_ = webView_->property("loading").toBool();
    canGoBack_ = webView_->property("canGoBack").toBool();
    if (urlChanged) {
        probeCertificate();
    }
    emit changed();
}

// Fetches the certificate chain once for each change of host and port. probedFor_ serves twice: it
// stops a repeat for the same server, and it marks a late answer as stale.
void AppleSignInBrowser::probeCertificate() {
    QString host = url_.host(QUrl::FullyEncoded);
    if (url_.scheme() != QLatin1String("https") || host.isEmpty()) {
        // Forgetting the target as well means that a return to the same server probes again
        // instead of showing an empty chain.
        chain_.clear();
        probedFor_.clear();
        return;
    }
    QString target = host + ':' + QString::number(url_.port(443));
    if (target == probedFor_) {
        return;
    }
    probedFor_ = target;
    // The old server's chain must not show under the new address while the probe runs.
    chain_.clear();
    std::weak_ptr<int> alive = alive_;
    QPointer<AppleSignInBrowser> self = this;
    std::string h = host.toStdString();
    auto port = static_cast<uint16_t>(url_.port(443));
    // The worker uses its own copies of host and port and leaves the browser's fields alone. The
    // result is queued to the application object's thread, where the fields can be changed.
    QThreadPool::globalInstance()->start([self, alive, target, h, port] {
        auto chain = probeChain(h, port);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, alive, target, chain = std::move(chain)]() mutable {
            // The browser may be gone or have moved on. If it went from a.example to b.example
            // during the first probe, probedFor_ names b.example and the chain of a.example is
            // dropped.
            if (alive.expired() || !self || self->probedFor_ != target) {
                return;
            }
            self->chain_ = std::move(chain);
            emit self->changed();
        });
    });
}

bool AppleSignInBrowser::navigationRequested(const QUrl& url, bool mainFrame) {
    Navigation navigation{.address = url.isEmpty() ? std::nullopt : std::optional(addressOf(url)),
                          .url = url.toString(QUrl::FullyEncoded).toStdString(),
                          .frame = mainFrame ? Frame::main : Frame::inner};
    if (mainFrame) {
        // A new main page ends the wait for the previous page's cookies; a navigation in an inner
        // frame leaves it running.
        awaitingSession_ = false;
    }
    return session_->navigationRequested(navigation).allow;
}

void AppleSignInBrowser::newWindowRequested(const QUrl& url) {
    // Never opened here: a new window goes to the user's browser when it may.
    session_->navigationRequested({.address = url.isEmpty() ? std::nullopt : std::optional(addressOf(url)),
                                   .url = url.toString(QUrl::FullyEncoded).toStdString(),
                                   .frame = Frame::none});
}

// The order matters: trusted_ is set first because refresh works out secure_ from it, and refresh
// runs before the switch because pageFinished gets the address that refresh stores.
void AppleSignInBrowser::loadingChanged(const web::Loading& loading) {
    using Load = web::Loading::Status;
    if (loading.status == Load::succeeded) {
        // A load can succeed in showing an error page, which does not count as the site's own.
        trusted_ = !loading.errorPage;
    } else if (loading.status == Load::failed) {
        trusted_ = false;
    }
    refresh();
    switch (loading.status) {
    case Load::succeeded:
        if (session_->pageFinished(currentAddress())) {
            // Set before the read, since readCookies clears it again when the session is done.
            awaitingSession_ = true;
            readCookies();
        }
        break;
    case Load::failed: {
        LoadFailure failure{LoadFailure::Kind::other, loading.errorString.toStdString()};
        // A navigation refused by the session also ends as a failed load, so it is told apart from
        // a real failure here.
        if (loading.errorCode == abortedCode) {
            failure.kind = LoadFailure::Kind::cancelled;
        }
        session_->loadFailed(failure);
        break;
    }
    case Load::stopped:
        session_->loadFailed({LoadFailure::Kind::interrupted, {}});
        break;
    case Load::started:
        break;
    }
}

// Offers the session the whole set of cookies gathered so far. It may run several times for one
// page: until the session is done, awaitingSession_ stays set and each further cookie brings
// another try.
void AppleSignInBrowser::readCookies() {
    std::vector<Cookie> cookies;
    cookies.reserve(cookies_.size());
    for (const auto& cookie : cookies_) {
        cookies.push_back({.name = cookie.name().toStdString(),
                           .value = cookie.value().toStdString(),
                           .domain = cookie.domain().toStdString()});
    }
    session_->captureSession(cookies);
    if (session_->done()) {
        awaitingSession_ = false;
        cookies_.clear();
    }
}

void AppleSignInBrowser::cookieAdded(const QNetworkCookie& cookie) {
    // An added cookie may be a new value for a known one, so the old entry goes first and each
    // identity is held once.
    cookieRemoved(cookie);
    cookies_.push_back(cookie);
    // The store tells of a cookie a moment after the page that set it may have finished.
    if (awaitingSession_ && !session_->done()) {
        readCookies();
    }
}

void AppleSignInBrowser::cookieRemoved(const QNetworkCookie& cookie) {
    // Identity is name, domain and path; the value is left out, so a changed value still finds its
    // old entry.
    std::erase_if(cookies_, [&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
}

// Gives the window the session's state as a fixed word. Before there is a session it says
// "loading", in step with spinner, which is on then too.
QString AppleSignInBrowser::status() const {
    if (!session_) {
        return QStringLiteral("loading");
    }
    switch (session_->status->kind) {
    case Status::Kind::openedOutside:
        return QStringLiteral("openedOutside");
    case Status::Kind::failed:
        return QStringLiteral("failed");
    case Status::Kind::loading:
        return QStringLiteral("loading");
    case Status::Kind::signingIn:
        return QStringLiteral("signingIn");
    case Status::Kind::saving:
        return QStringLiteral("saving");
    }
    return {};
}

QString AppleSignInBrowser::statusLine() const { return session_ ? q(runtimespane::signin::statusLine(session_->status.get())) : QString(); }
bool AppleSignInBrowser::spinner() const { return !session_ || showsSpinner(session_->status.get()); }
bool AppleSignInBrowser::saving() const { return session_ && session_->status->kind == Status::Kind::saving; }
bool AppleSignInBrowser::hasAddress() const { return addressRuns(currentAddress()).has_value(); }
// The three address parts are worked out anew from the last refreshed address on each call, so
// they agree with each other and are empty when there is none.
QString AppleSignInBrowser::addressScheme() const {
    auto runs = addressRuns(currentAddress());
    return runs ? q(runs->scheme) : QString();
}
QString AppleSignInBrowser::addressHost() const {
    auto runs = addressRuns(currentAddress());
    return runs ? q(runs->host) : QString();
}
QString AppleSignInBrowser::addressPath() const {
    auto runs = addressRuns(currentAddress());
    return runs ? q(runs->path) : QString();
}
// The four connection texts depend on secure_ and the address alone, both set by refresh, so they
// change together.
QString AppleSignInBrowser::connectionTitle() const { return q(connectionText(secure_, currentAddress()).title); }
QString AppleSignInBrowser::connectionBody() const { return q(connectionText(secure_, currentAddress()).body); }
QString AppleSignInBrowser::lockHelp() const { return q(connectionText(secure_, currentAddress()).lockHelp); }
QString AppleSignInBrowser::lockLabel() const { return q(connectionText(secure_, currentAddress()).lockLabel); }

// A certificate without a summary is passed on as an empty entry, not skipped, so the others keep
// their places in the chain. No line to show gives an empty string, as it does before a probe has
// answered.
QString AppleSignInBrowser::issuedTo() const {
    std::vector<std::optional<std::string>> summaries;
    for (const auto& cert : chain_) {
        summaries.push_back(cert.summary);
    }
    auto lines = certificateLines(summaries);
    return lines.issuedTo ? q(*lines.issuedTo) : QString();
}

QString AppleSignInBrowser::issuedBy() const {
    std::vector<std::optional<std::string>> summaries;
    for (const auto& cert : chain_) {
        summaries.push_back(cert.summary);
    }
    auto lines = certificateLines(summaries);
    return lines.issuedBy ? q(*lines.issuedBy) : QString();
}

QVariantList AppleSignInBrowser::chain() const {
    QVariantList list;
    for (const auto& cert : chain_) {
        // The full subject stands in when there is no short summary, so the row has a name.
        list.append(QVariantMap{{"summary", q(cert.summary.value_or(cert.subject))},
                                {"subject", q(cert.subject)},
                                {"issuer", q(cert.issuer)},
                                {"validity", q(cert.notBefore + " – " + cert.notAfter)},
                                {"sha256", q(cert.sha256)}});
    }
    return list;
}

QString AppleSignInBrowser::policyNote() const { return session_ ? q(onlyApplesPagesNote(session_->site())) : QString(); }

} // namespace quillfen::xcodesignin

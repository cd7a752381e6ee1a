#pragma once
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include "QuillfenApp/RuntimesPaneModel/SignInRules.hpp"
#include "QuillfenApp/XcodeSignIn/TlsProbe.hpp"
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"

#include "QuillfenApp/XcodeSignIn/WebEngine.hpp"

namespace quillfen::xcodesignin {

// The web view's side of the sign-in, one per showing of the sheet: an off-the-record
// profile (nothing of the sign-in outlives it), the navigation policy answered for the
// view, the page's address, security, certificate and progress for the address bar, and
// the session captured from the profile's cookies and handed over once. The cookie
// values are never shown, logged or kept here beyond the hand-over. Main thread only.
class AppleSignInBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillfen::xcodesignin::XcodeSignIn* service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QObject* profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool spinner READ spinner NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool hasAddress READ hasAddress NOTIFY changed)
    Q_PROPERTY(QString addressScheme READ addressScheme NOTIFY changed)
    Q_PROPERTY(QString addressHost READ addressHost NOTIFY changed)
    Q_PROPERTY(QString addressPath READ addressPath NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool secure READ secure NOTIFY changed)
    Q_PROPERTY(QString connectionTitle READ connectionTitle NOTIFY changed)
    Q_PROPERTY(QString connectionBody READ connectionBody NOTIFY changed)
    Q_PROPERTY(QString lockHelp READ lockHelp NOTIFY changed)
    Q_PROPERTY(QString lockLabel READ lockLabel NOTIFY changed)
    Q_PROPERTY(QString issuedTo READ issuedTo NOTIFY changed)
    Q_PROPERTY(QString issuedBy READ issuedBy NOTIFY changed)
    Q_PROPERTY(QVariantList chain READ chain NOTIFY changed)
    Q_PROPERTY(QString policyNote READ policyNote NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
public:
    explicit AppleSignInBrowser(QObject* parent = nullptr);
    ~AppleSignInBrowser() override;

    XcodeSignIn* service() const { return service_; }
    void setService(XcodeSignIn* service);
    QObject* profile() const;
    QString status() const;
    QString statusLine() const;
    bool spinner() const;
    bool saving() const;
    bool hasAddress() const;
    QString addressScheme() const;
    QString addressHost() const;
    QString addressPath() const;
    QString address() const { return url_.toString(QUrl::FullyEncoded); }
    bool secure() const { return secure_; }
    QString connectionTitle() const;
    QString connectionBody() const;
    QString lockHelp() const;
    QString lockLabel() const;
    QString issuedTo() const;
    QString issuedBy() const;
    QVariantList chain() const;
    QString policyNote() const;
    double progress() const { return progress_; }
    bool loading() const { return loading_; }
    bool canGoBack() const { return canGoBack_; }

    // Loads the web engine and makes the profile the sheet's web view is to use; once per
    // browser. Without the sandbox the web view's engine refuses to run as root: the
    // status says so instead, as it does when the engine cannot be loaded.
    Q_INVOKABLE void prepare();
    // Takes the sheet's web view (made over this browser's profile) and opens the account
    // page in it; only the first call has an effect.
    Q_INVOKABLE void start(QObject* webView);

signals:
    void changed();
    void serviceChanged();
    void profileChanged();

private slots:
    void refresh();

private:
    bool navigationRequested(const QUrl& url, bool mainFrame);
    void newWindowRequested(const QUrl& url);
    void loadingChanged(const web::Loading& loading);
    void requested(bool mainFrame, bool insecure);
    std::optional<runtimespane::signin::Address> currentAddress() const;
    void readCookies();
    void probeCertificate();
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);

    QPointer<XcodeSignIn> service_;
    std::unique_ptr<runtimespane::signin::SignInSession> session_;
    QObject* profile_ = nullptr;
    QPointer<QObject> webView_;
    std::vector<QNetworkCookie> cookies_;
    // The account area finished without the session yet: a cookie arriving now is read.
    bool awaitingSession_ = false;
    QUrl url_;
    bool secure_ = false;
    bool mixed_ = false;
    bool trusted_ = false;
    std::vector<ProbedCertificate> chain_;
    QString probedFor_;
    double progress_ = 0;
    bool loading_ = true;
    bool canGoBack_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace quillfen::xcodesignin

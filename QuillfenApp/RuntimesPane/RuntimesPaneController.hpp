#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/UserPaths.hpp"
#include "QuillfenApp/RuntimesPane/ReplaceSheetController.hpp"

namespace quillfen::runtimesclient {
class RuntimesModel;
}

namespace quillfen::runtimespane {

// What the Runtimes section's views bind to: the app's one runtimes model adapted for
// QML, with the section's stored tab and language. Every text and state is worked out by
// the pane's model functions; the views only place them. Main thread only; it must go
// before the model it adapts.
class RuntimesPaneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QVariantMap badges READ badges NOTIFY badgesChanged)
    Q_PROPERTY(QVariantMap pill READ pill NOTIFY pillChanged)
    Q_PROPERTY(bool hasRunner READ hasRunner CONSTANT)
    Q_PROPERTY(QString selectedTool READ selectedTool NOTIFY selectedToolChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(QVariantList installedRows READ installedRows NOTIFY installedRowsChanged)
    Q_PROPERTY(QVariantList otherRows READ otherRows NOTIFY otherRowsChanged)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QVariantList managers READ managers NOTIFY managersChanged)
    Q_PROPERTY(QVariantList managerNames READ managerNames CONSTANT)
    Q_PROPERTY(QVariantMap brew READ brew NOTIFY brewChanged)
    Q_PROPERTY(QVariantMap xcode READ xcode NOTIFY xcodeChanged)
    Q_PROPERTY(quillfen::runtimespane::ReplaceSheetController* replacement READ replacement NOTIFY replacementChanged)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(QObject* signInService READ signInService CONSTANT)
    Q_PROPERTY(QUrl signInSheet READ signInSheet CONSTANT)
public:
    RuntimesPaneController(runtimesclient::RuntimesModel& model, platform::Defaults defaults,
                           platform::UserPaths paths, QObject* parent = nullptr);
    ~RuntimesPaneController() override;

    QString tab() const;
    void setTab(const QString& raw);
    QVariantList tabs() const;
    QVariantMap badges() const;
    QVariantMap pill() const;
    bool hasRunner() const;
    QString selectedTool() const;
    QString loadError() const;
    QVariantList installedRows() const;
    QVariantList otherRows() const;
    QVariantMap detail() const;
    QVariantList managers() const;
    QVariantList managerNames() const;
    QVariantMap brew() const;
    QVariantMap xcode() const;
    ReplaceSheetController* replacement() const { return replacement_; }
    int revision() const { return revision_; }

    // The Apple sign-in sheet, offered by the app when it has a web view: the sheet's
    // document and the object it is given. Without them no sheet shows.
    void offerSignIn(QObject* service, QUrl sheet);
    QObject* signInService() const { return signInService_; }
    QUrl signInSheet() const { return signInSheet_; }
    bool signingIn() const;
    // The captured session goes to the model from C++ only: it is a secret.
    void saveAppleSession(const std::string& cookieHeader);
    Q_INVOKABLE void cancelSignIn();

    // The pane came into view, or the app became active: reload, and look for other
    // version managers again.
    Q_INVOKABLE void reload();
    // The pane came into view (it loads) or went; while shown, the app becoming active
    // loads again.
    Q_INVOKABLE void paneShown(bool shown);
    Q_INVOKABLE void pick(const QString& tool);
    Q_INVOKABLE void moveSelection(bool up);
    // The status pill: the Languages tab, on the tool being installed if any.
    Q_INVOKABLE void openFromPill();
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void retry(const QString& tool);
    // Asked once the event that asks settles: the answer changes what the asker reads.
    Q_INVOKABLE void loadReleases(const QString& tool, bool refresh);
    // The releases card's list for a filter and a row limit; `revision` ties a binding
    // to the model's changes.
    Q_INVOKABLE QVariantMap releases(const QString& tool, const QString& filter, int limit, int revision) const;
    Q_INVOKABLE void install(const QString& tool, const QString& version);
    Q_INVOKABLE void lookAgain();
    Q_INVOKABLE void removeBrew(const QString& formula);
    Q_INVOKABLE void setDefault(const QString& tool, const QString& version);
    Q_INVOKABLE void remove(const QString& tool, const QString& version);

    // The replace sheet: opened for one found manager (by its raw value), closed by the
    // sheet however it goes.
    Q_INVOKABLE void replace(const QString& manager);
    Q_INVOKABLE void closeReplacement();

    // The Xcode extras.
    Q_INVOKABLE void checkAppleSession();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void helperAction();
    Q_INVOKABLE void finishSetup(const QString& version);

    // The simulator platforms of one Xcode; `revision` ties a binding to the model's changes.
    Q_INVOKABLE QVariantMap platforms(const QString& xcode, int revision) const;
    Q_INVOKABLE void loadPlatforms(const QString& xcode);
    Q_INVOKABLE void installPlatform(const QString& name, const QString& xcode);
    Q_INVOKABLE void removePlatform(const QString& runtimeID, const QString& xcode);

signals:
    void changed();
    void badgesChanged();
    void pillChanged();
    void selectedToolChanged();
    void loadErrorChanged();
    void installedRowsChanged();
    void otherRowsChanged();
    void detailChanged();
    void managersChanged();
    void brewChanged();
    void xcodeChanged();
    void replacementChanged();
    void signingInChanged();

    void tabChanged();

private:
    void modelChanged();
    // Each property announced only when its value really changed, so the views keep their
    // rows (and the rows their state) through changes elsewhere.
    template <class T>
    void publish(T& cache, T value, void (RuntimesPaneController::*signal)());
    QVariantMap row(int tool) const;

    runtimesclient::RuntimesModel& model_;
    platform::Defaults defaults_;
    platform::UserPaths paths_;
    int revision_ = 0;
    bool shown_ = false;
    QVariantMap badges_, pill_, detail_, brew_, xcode_;
    ReplaceSheetController* replacement_ = nullptr;
    QObject* signInService_ = nullptr;
    QUrl signInSheet_;
    QString selectedTool_, loadError_;
    QVariantList installedRows_, otherRows_, managers_;
    std::vector<std::function<void()>> disconnects_;
};

} // namespace quillfen::runtimespane

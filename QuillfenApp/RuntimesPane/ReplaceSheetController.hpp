#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

#include "QuillfenMigration/RuntimeMigration.hpp"

namespace quillfen::runtimesclient {
class RuntimesModel;
}

namespace quillfen::runtimespane {

class ManagerReplacement;
class MigrationJobs;

// What the replace sheet binds to: one replacement of another version manager, made when
// the sheet opens and gone with it, with the runtimes model it reads. Every text and state
// comes from the replacement and the pane's model functions. Main thread only.
class ReplaceSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the runtimes pane")
    Q_PROPERTY(QString manager READ manager CONSTANT)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(QVariantMap checklist READ checklist NOTIFY checklistChanged)
    Q_PROPERTY(QVariantList globals READ globals CONSTANT)
    Q_PROPERTY(QVariantMap shellLines READ shellLines NOTIFY shellLinesChanged)
    Q_PROPERTY(QVariantMap removal READ removal NOTIFY removalChanged)
    Q_PROPERTY(QVariantMap primary READ primary NOTIFY primaryChanged)
    Q_PROPERTY(QVariantMap step READ step NOTIFY stepChanged)
    Q_PROPERTY(QVariantMap stop READ stop NOTIFY stopChanged)
    Q_PROPERTY(QVariantMap result READ result NOTIFY resultChanged)
public:
    ReplaceSheetController(runtimesclient::RuntimesModel& model, migration::LegacyInstall install,
                           QObject* parent = nullptr);
    ~ReplaceSheetController() override;

    QString manager() const;
    QString phase() const;
    QString title() const;
    QString note() const;
    QVariantMap checklist() const;
    QVariantList globals() const;
    QVariantMap shellLines() const;
    QVariantMap removal() const;
    QVariantMap primary() const;
    QVariantMap step() const;
    QVariantMap stop() const;
    QVariantMap result() const;

    // A found version by its place in the install's list.
    Q_INVOKABLE void setChecked(int version, bool checked);
    Q_INVOKABLE void setAlsoRemove(bool on);
    Q_INVOKABLE void retryReleases(const QString& tool);
    Q_INVOKABLE void run();
    Q_INVOKABLE void back();
    Q_INVOKABLE void removeAnyway();
    Q_INVOKABLE void restoreShellLines();

signals:
    void phaseChanged();
    void titleChanged();
    void noteChanged();
    void checklistChanged();
    void shellLinesChanged();
    void removalChanged();
    void primaryChanged();
    void stepChanged();
    void stopChanged();
    void resultChanged();

private:
    void changed();
    template <class T>
    void publish(T& cache, T value, void (ReplaceSheetController::*signal)());
    template <class Field>
    void follow(Field& field);

    runtimesclient::RuntimesModel& model_;
    // The jobs go after the replacement that calls them, and wait for a file edit under way.
    std::unique_ptr<MigrationJobs> jobs_;
    std::unique_ptr<ManagerReplacement> flow_;
    QString phase_, title_, note_;
    QVariantMap checklist_, shellLines_, removal_, primary_, step_, stop_, result_;
    std::vector<std::function<void()>> disconnects_;
};

} // namespace quillfen::runtimespane

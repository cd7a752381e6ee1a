#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/KitModel/FailureNote.hpp"
#include "QuillfenApp/KitModel/ProblemReport.hpp"

class QQmlEngine;

namespace quillfen::kit {

// Where failure notes hand their problem reports, one per engine: the app shell installs
// its problem-report alert; tests install their own to see what would leave the app.
class ProblemReporting : public QObject {
    Q_OBJECT
public:
    using ShowAlert = std::function<void(const kit::ProblemReport&)>;

    explicit ProblemReporting(QObject* parent);
    // The engine's instance, made on first use, with no alert until one is installed.
    static ProblemReporting& of(QQmlEngine& engine);

    void setShowAlert(ShowAlert show) { show_ = std::move(show); }

    // A report from the running bundle (version "?" outside one) and the user's home.
    static kit::ProblemReport makeReport(const std::string& title, const std::string& details);
    void showProblemReportAlert(const kit::ProblemReport& report) const;

private:
    ShowAlert show_;
};

// A failure note's report and what the note shows of it, rebuilt whenever its texts or
// folding change; its actions copy the report or hand it to the engine's alert.
class FailureReport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString detail READ detail WRITE setDetail NOTIFY inputsChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY inputsChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY inputsChanged)
    Q_PROPERTY(bool canRetry READ canRetry WRITE setCanRetry NOTIFY inputsChanged)
    // The report's cleaned detail text.
    Q_PROPERTY(QString details READ details NOTIFY inputsChanged)
    Q_PROPERTY(bool foldable READ foldable NOTIFY inputsChanged)
    Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY inputsChanged)
    // 0: every line.
    Q_PROPERTY(int detailLines READ detailLines NOTIFY inputsChanged)
    // Empty: no fold button.
    Q_PROPERTY(QString foldTitle READ foldTitle NOTIFY inputsChanged)
    // The report as plain text, as "Copy Details" copies it.
    Q_PROPERTY(QString text READ text NOTIFY inputsChanged)
public:
    explicit FailureReport(QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title) { assign(title_, title); }
    QString detail() const { return detail_; }
    void setDetail(const QString& detail) { assign(detail_, detail); }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { assign(collapsed_, collapsed); }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) { assign(expanded_, expanded); }
    bool canRetry() const { return canRetry_; }
    void setCanRetry(bool canRetry) { assign(canRetry_, canRetry); }

    QString details();
    bool foldable() { return current().layout.foldable; }
    bool showsDetail() { return current().layout.showsDetail; }
    int detailLines() { return current().layout.detailLines; }
    QString foldTitle() { return QString::fromStdString(current().layout.foldTitle); }
    QString text();

    // Empties the clipboard, then puts the report's text on it.
    Q_INVOKABLE void copyDetails();
    // Hands the report to the app's problem-report alert.
    Q_INVOKABLE void report();

signals:
    void inputsChanged();

private:
    struct Built {
        kit::ProblemReport report;
        FailureNoteLayout layout;
    };
    const Built& current();
    // Drops what was built before telling: QML rereads the outputs as the signal goes out.
    template <typename T>
    void assign(T& field, const T& value) {
        if (field != value) {
            field = value;
            built_.reset();
            emit inputsChanged();
        }
    }

    QString title_;
    QString detail_;
    bool collapsed_ = false;
    bool expanded_ = false;
    bool canRetry_ = false;
    std::optional<Built> built_;
};

} // namespace quillfen::kit

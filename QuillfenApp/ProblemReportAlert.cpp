/*
 * Asks the user where a problem report should go and opens the link that was chosen. show builds
 * the alert in a QML engine of its own, waits in a nested event loop, and passes the link to the
 * caller's function or to the desktop; showSoon posts the same call to the main loop. If the
 * desktop cannot open the link, a second window offers the text to copy. That window outlives the
 * call that made it, so it is held in file-level state together with its engine, while the alert
 * lives and dies inside show.
 */
#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/Kit/DesktopOpen.hpp"

#include "QuillfenUI/Qt/QmlModule.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <memory>

void qml_register_types_Quillfen_App();
void qml_register_types_Quillfen_Kit();

namespace quillfen::app {

namespace {

// A QPointer turns null by itself when the window is destroyed, so shown() cannot return a
// dangling pointer.
QPointer<QQuickWindow> current;

// The window of a link nothing opened, with the engine it was made in; one at a time.
struct UnopenedWindow {
    // Declared before made, and so destroyed after it: the window must not outlive the engine it
    // was created in.
    QQmlEngine engine;
    std::unique_ptr<QObject> made;
};
std::unique_ptr<UnopenedWindow> unopenedWindow;
QPointer<QQuickWindow> unopenedShown;

void showUnopenedWindow(const ProblemReportAlert::Unopened& texts) {
    auto next = std::make_unique<UnopenedWindow>();
    ui::useQmlModule(next->engine, &qml_register_types_Quillfen_Kit);
    ui::useQmlModule(next->engine, &qml_register_types_Quillfen_App);
    QQmlComponent component(&next->engine,
                            ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("ReportLinkWindow.qml")));
    next->made.reset(component.isReady() ? component.createWithInitialProperties({
                                               {QStringLiteral("message"), QString::fromStdString(texts.message)},
                                               {QStringLiteral("informative"), QString::fromStdString(texts.informative)},
                                               {QStringLiteral("linkText"), QString::fromStdString(texts.text)},
                                           })
                                         : nullptr);
    auto* window = qobject_cast<QQuickWindow*>(next->made.get());
    // Reached when the component did not load or its root is not a window. Returning here drops
    // next and leaves an earlier window in place.
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    // The one before goes once the new one stands.
    unopenedWindow = std::move(next);
    unopenedShown = window;
    QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible && unopenedShown == window) {
            unopenedShown = nullptr;
            // This runs inside the window's own signal, so deleting it here would destroy the
            // sender during its call. The queued call deletes it on a later turn.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                // Asked again because another link may have failed in the meantime. The holder
                // then contains the new window, which must stay.
                if (!unopenedShown) {
                    unopenedWindow.reset();
                }
            }, Qt::QueuedConnection);
        }
    });
    window->show();
    window->raise();
    window->requestActivate();
    ensureActivated(*window);
}

} // namespace

std::optional<std::string> ProblemReportAlert::link(const kit::ProblemReport& report, Choice choice) {
    switch (choice) {
    case Choice::github:
        return report.issueURL();
    case Choice::email:
        return report.mailURL();
    case Choice::cancel:
        break;
    }
    return std::nullopt;
}

void ProblemReportAlert::openWithDesktop(const kit::ProblemReport& report, Choice choice) {
    const auto url = link(report, choice);
    // Cancel has no link, so nothing is opened and no window follows.
    if (!url) {
        return;
    }
    // The callback holds its own copy of the texts and no reference to the report, so it can still
    // run once the report is gone.
    kit::openWithDesktop(QString::fromStdString(*url), [texts = unopened(report, choice)] { showUnopenedWindow(texts); });
}

ProblemReportAlert::Unopened ProblemReportAlert::unopened(const kit::ProblemReport& report, Choice choice) {
    if (choice == Choice::email) {
        // An empty title gives the subject "Quillfen: a problem".
        const std::string subject = "Quillfen: " + (report.title.empty() ? std::string("a problem") : report.title);
        return {.message = "No mail program opened the email",
                .informative = std::string("Send this from any mail program to ") + kit::ProblemReport::supportAddress +
                               ":",
                .text = std::string("To: ") + kit::ProblemReport::supportAddress + "\nSubject: " + subject + "\n\n" +
                        report.text()};
    }
    return {.message = "No browser opened the issue form",
            .informative = "Open this address in a browser: it brings up the issue form with the report filled in.",
            .text = report.issueURL()};
}

QQuickWindow* ProblemReportAlert::shownUnopened() { return unopenedShown.data(); }

void ProblemReportAlert::showSoon(kit::ProblemReport report) {
    // The queued call owns the report, which keeps it alive for as long as show refers to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [report = std::move(report)] { show(report); }, Qt::QueuedConnection);
}

QQuickWindow* ProblemReportAlert::shown() { return current.data(); }

ProblemReportAlert::Choice ProblemReportAlert::show(const kit::ProblemReport& report, const OpenLink& open) {
    QQmlEngine engine;
    ui::useQmlModule(engine, &qml_register_types_Quillfen_Kit);
    ui::useQmlModule(engine, &qml_register_types_Quillfen_App);
    QQmlComponent component(&engine, ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("ProblemReportAlert.qml")));
    std::unique_ptr<QObject> made(component.isReady() ? component.createWithInitialProperties({
                                                            {QStringLiteral("message"), QString::fromUtf8(message)},
                                                            {QStringLiteral("informative"), QString::fromUtf8(informative)},
                                                        })
                                                      : nullptr);
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return Choice::cancel;
    }
    Choice choice = Choice::cancel;
    QEventLoop loop;
    // The signal is declared in QML, so there is no C++ member to point to and the connection is
    // made by name.
    QObject::connect(window, SIGNAL(answered(int)), &loop, SLOT(quit()));
    // Closing the window without an answer has to end the loop too, or exec would go on waiting.
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) {
            loop.quit();
        }
    });
    // -1 stands for no answer. It is set before the window shows, so a window that is simply
    // closed falls through both tests below and counts as Cancel.
    window->setProperty("answer", -1);
    current = window;
    window->show();
    window->raise();
    window->requestActivate();
    ensureActivated(*window);
    loop.exec();
    const int answer = window->property("answer").toInt();
    if (answer == 0) {
        choice = Choice::github;
    } else if (answer == 1) {
        choice = Choice::email;
    }
    // The alert is hidden and destroyed before the link is handed on, so shown() is already null
    // when open runs.
    window->hide();
    current = nullptr;
    made.reset();
    if (!open) {
        openWithDesktop(report, choice);
    } else if (const auto url = link(report, choice)) {
        open(*url);
    }
    return choice;
}

} // namespace quillfen::app

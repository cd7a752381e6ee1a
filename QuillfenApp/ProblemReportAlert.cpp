#include "QuillfenApp/ProblemReportAlert.hpp"
#include "QuillfenApp/Activation.hpp"

#include "QuillfenUI/Qt/QmlModule.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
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

QPointer<QQuickWindow> current;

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

void ProblemReportAlert::openWithDesktop(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void ProblemReportAlert::showSoon(kit::ProblemReport report) {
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
    QObject::connect(window, SIGNAL(answered(int)), &loop, SLOT(quit()));
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) {
            loop.quit();
        }
    });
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
    window->hide();
    current = nullptr;
    made.reset();
    if (const auto url = link(report, choice)) {
        open(*url);
    }
    return choice;
}

} // namespace quillfen::app

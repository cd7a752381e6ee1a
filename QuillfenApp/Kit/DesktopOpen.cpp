#include "QuillfenApp/Kit/DesktopOpen.hpp"

#include <QProcess>
#include <QUrl>
#include <string>

#include "platform/Desktop/Log.hpp"

namespace quillfen::kit {

namespace {

// What the log may say of a link: a report's link carries its text.
std::string scheme(const QString& url) { return QUrl(url).scheme().toStdString(); }

} // namespace

void openWithDesktop(const QString& url, std::function<void()> failed) {
    auto* opener = new QProcess();
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({url});
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, url, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        opener->deleteLater();
        platform::Log("Quillfen", "app").error("no xdg-open to open a {} link", scheme(url));
        if (failed) {
            failed();
        }
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, url, failed](int status, QProcess::ExitStatus how) {
        opener->deleteLater();
        if (how == QProcess::NormalExit && status == 0) {
            return;
        }
        platform::Log("Quillfen", "app").error("xdg-open did not open a {} link (status {})", scheme(url), status);
        if (failed) {
            failed();
        }
    });
    opener->start();
}

} // namespace quillfen::kit

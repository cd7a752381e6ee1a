// The smallest Qt GUI program: the baseline of the app's start-up benchmark. It says
// "ready" on standard output once its event loop runs.
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}

// The smallest Qt GUI program: the baseline of the app's start-up benchmark. It says
// "ready" on standard output once its event loop runs. With --window it also shows one
// window of one rectangle of QML, the baseline of the app's window figures.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    QGuiApplication application(argc, argv);
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> view;
    if (window) {
        engine = std::make_unique<QQmlEngine>();
        view = std::make_unique<QQuickWindow>();
        QQmlComponent component(engine.get());
        component.setData(R"(
import QtQuick
Rectangle { width: 940; height: 860; color: "#F5F5F7" }
)",
                          QUrl());
        auto* item = qobject_cast<QQuickItem*>(component.create());
        item->setParent(view.get());
        item->setParentItem(view->contentItem());
        view->resize(940, 860);
        view->show();
    }
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}

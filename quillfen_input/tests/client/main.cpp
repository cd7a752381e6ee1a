// A small text field for the input method's tests: run with QT_IM_MODULE=ibus, it
// prints where its text cursor is on screen once it has focus, and every text it holds.
// Its window's title is the first argument, if any.
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(argc > 1 ? argv[1] : "quillfen-input-client");
    field.setMinimumWidth(300);
    field.move(120, 140);
    field.show();
    field.activateWindow();
    field.setFocus();
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    auto report = [&field] {
        const QRect rect = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint topLeft = field.mapToGlobal(rect.topLeft());
        std::printf("caret %d %d %d %d %d\n", field.hasFocus() ? 1 : 0, topLeft.x(), topLeft.y(), rect.width(),
                    rect.height());
        std::fflush(stdout);
    };
    QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, report);
    // Once more after the window manager placed the window.
    QTimer::singleShot(500, report);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, report);
    tick.start(1000);
    return app.exec();
}

// A second process for the app's tests.
//   text: a window with a button and one line of text with its caret, for the
//         accessibility readers (the field is found inside the window's tree);
//         prints "ready X Y W H", the caret character's screen rectangle as the toolkit
//         itself reports it, once the field has the focus.
//   owner NAME term|ignore-term: owns a bus name, as a running copy of the app would,
//         and quits on SIGTERM or ignores it; prints "ready" once it owns the name.
//         One that quits holds SIGTERM back until a line (or the end) of its input.
//         One that ignores SIGTERM also holds the hub lock of the channel
//         directory, as a running copy's hub does.
#include "platform/Desktop/Notifications.hpp"
#include "session-hub/HubLock.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>
#include <csignal>
#include <optional>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr int caretOffset = 5;

int text(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QPushButton("Button", &window));
    auto& field = *new QLineEdit(&window);
    layout->addWidget(&field);
    field.setText("hello world");
    field.setCursorPosition(caretOffset);
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    field.setFocus();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!field.hasFocus()) {
            window.activateWindow();
            field.setFocus();
            return;
        }
        poll.stop();
        auto* accessible = QAccessible::queryAccessibleInterface(&field);
        const QRect r = accessible && accessible->textInterface() ? accessible->textInterface()->characterRect(caretOffset)
                                                                  : QRect();
        std::printf("ready %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}

int owner(const std::string& name, bool ignoreTerm) {
    std::optional<quillfen::hub::HubLock> hubLock;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (!ignoreTerm) {
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
    } else {
        std::signal(SIGTERM, SIG_IGN);
        hubLock.emplace(quillfen::hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare());
        // Memory in use, as a running app has: the kernel frees it before the lock
        // when the process is killed, so the lock outlives the kill by a while.
        static std::vector<char> heap(std::size_t(64) << 20, 1);
    }
    auto center = quillfen::platform::NotificationCenter::connectSession();
    if (!center || !center->requestName(name)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!ignoreTerm) {
        std::string line;
        std::getline(std::cin, line);
        ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
    }
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "text" && argc == 2) {
        return text(argc, argv);
    }
    if (mode == "owner" && argc == 4) {
        return owner(argv[2], std::string(argv[3]) == "ignore-term");
    }
    std::fprintf(stderr, "usage: app_test_peer text | owner NAME term|ignore-term\n");
    return 2;
}

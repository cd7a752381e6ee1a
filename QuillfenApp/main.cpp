#include "QuillfenApp/AppDelegate.hpp"
#include "QuillfenApp/DemoShell.hpp"
#include "QuillfenApp/SelfTest.hpp"
#include "QuillfenApp/StartAlert.hpp"

#include "QuillfenUI/Qt/MainLoop.hpp"
#include "QuillfenUI/Qt/WindowSurface.hpp"
#include "platform/AddressChecked.hpp"
#include "platform/Desktop/LogFallback.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/FileLock.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#ifdef QUILLFEN_ADDRESS_CHECKED
#include "QuillfenApp/LeakSuppressions.hpp"
// What system libraries keep at quit is theirs to free; the list names each library.
extern "C" const char* __lsan_default_suppressions() { return leakSuppressions; }
// In a build with the address checker: Chromium, inside the web engine, frees some objects
// through a base type of another size.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

bool hasArgument(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

int termWriter = -1;

void onTerminate(int) {
    const int saved = errno;
    // A lock wait on the UI thread would keep the pipe from being read.
    quillfen::platform::requestTermination();
    [[maybe_unused]] const auto written = ::write(termWriter, "t", 1);
    errno = saved;
}

// The read end of the pipe that SIGTERM writes a byte into.
int watchTerminate() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    termWriter = fds[1];
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    return fds[0];
}

} // namespace

int main(int argc, char** argv) {
    using quillfen::app::AppDelegate;
    // Before anything of the app exists; it wins over --demo.
    if (hasArgument(argc, argv, "--selftest")) {
        return quillfen::app::SelfTest::run();
    }
    const bool demo = hasArgument(argc, argv, "--demo");
    // A second start only asks the running copy to show its settings: before any of Qt,
    // so it costs a bus call, and needs no display of its own.
    if (!demo) {
        if (const auto bus = quillfen::platform::NotificationCenter::shared(); bus && AppDelegate::handOverReopen(*bus)) {
            return 0;
        }
    }
    // SIGTERM reaches the event loop through a pipe its handler writes to. Blocking it for
    // a signalfd instead would leave it blocked in every program the app starts, whoever
    // starts it (GLib, Qt, the web engine), and those could then not be stopped.
    const int termSignals = watchTerminate();
    // The popup is an X11 window: under Wayland the app runs through XWayland, also where
    // Qt would choose Wayland itself. Programs it starts get the variable as it was.
    const bool choosesPlatform = !std::getenv("QT_QPA_PLATFORM");
    if (choosesPlatform) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    if (const auto problem = quillfen::ui::missingDisplay(std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // Started at login or with setsid, nobody sees standard error: without a journal the
    // log goes to a file in the user's state folder too.
    const auto paths = quillfen::platform::UserPaths::current();
    quillfen::platform::keepLogWithoutJournal(paths.directory("XDG_STATE_HOME", ".local/state") / "quillfen" /
                                                "Quillfen.log");

    // Windows that draw with OpenGL must share their contexts with the sign-in's web view,
    // and Qt makes the shared context only when asked before it starts; drawing in
    // software, the web engine gets one late, so its GL driver loads only for the sheet.
    const bool userChoseBackend = std::getenv("QT_QUICK_BACKEND") != nullptr;
    const bool drawsWithOpenGL =
        !userChoseBackend &&
        quillfen::ui::WindowSurface::probe(nullptr).renderer() == quillfen::ui::WindowSurface::Renderer::openGL;
    if (drawsWithOpenGL) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    // Drawing in software, Qt's X11 platform would still load the X server's GL driver as
    // it starts (Mesa's, with its LLVM: about 50 MiB) for OpenGL that nothing here uses;
    // the sign-in's web view then draws in software too. Programs the app starts get the
    // variable as it was.
    const char* glIntegration = std::getenv("QT_XCB_GL_INTEGRATION");
    const bool glIntegrationSetEmpty = glIntegration && !*glIntegration;
    const bool leavesOutGLDriver = !userChoseBackend && !drawsWithOpenGL && (!glIntegration || glIntegrationSetEmpty);
    if (leavesOutGLDriver) {
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    }
    // Drawing in software, Qt hands a window's picture to the X server in shared memory, and
    // before each frame that paints over what it handed last it waits for the server's answer
    // to a request: a keystroke's popup waited for that round trip. Sent in the requests
    // themselves, the pictures (a few rows, mostly) need no answer. Programs the app starts
    // get the variable as it was.
    const char* backend = std::getenv("QT_QUICK_BACKEND");
    const bool drawsInSoftware = userChoseBackend ? std::string_view(backend) == "software" : !drawsWithOpenGL;
    const bool sendsPictures = drawsInSoftware && !std::getenv("QT_XCB_NO_MITSHM");
    if (sendsPictures) {
        ::setenv("QT_XCB_NO_MITSHM", "1", 1);
    }
    quillfen::ui::OwnMainLoop ownLoop;
    QGuiApplication application(argc, argv);
    ownLoop.restore();
    if (sendsPictures) {
        ::unsetenv("QT_XCB_NO_MITSHM");
    }
    if (choosesPlatform) {
        ::unsetenv("QT_QPA_PLATFORM");
    }
    if (leavesOutGLDriver) {
        if (glIntegrationSetEmpty) {
            ::setenv("QT_XCB_GL_INTEGRATION", "", 1);
        } else {
            ::unsetenv("QT_XCB_GL_INTEGRATION");
        }
        quillfen::ui::WindowSurface::leaveOutGLDriver();
    }
    QGuiApplication::setQuitOnLastWindowClosed(false);
    quillfen::ui::WindowSurface::chooseRenderer(userChoseBackend);

    AppDelegate delegate(demo, paths);
    // A start problem stays in the status panel and the app keeps running without live
    // completion; only a second copy, whose hub lock is taken, ends. The launch may come
    // from the event loop, after the other flavour has quit: the exit is then queued into it.
    delegate.onLaunched = [&delegate] {
        const auto& problem = delegate.status().problem();
        if (!problem) {
            return;
        }
        std::fprintf(stderr, "%s\n", problem->c_str());
        if (*problem == quillfen::app::AppStatus::runningProblem) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        }
    };
    delegate.applicationDidFinishLaunching();
    // The copy that runs shows its settings; this one has nothing more to do.
    if (delegate.handedReopen()) {
        return 0;
    }
    if (demo && !delegate.demoShell()) {
        const std::string problem = delegate.status().problem().value_or("");
        std::fprintf(stderr, "Quillfen Demo can't start\n%s\n", problem.c_str());
        // Started from a launcher, nobody reads the terminal.
        quillfen::app::showStartAlert("Quillfen Demo can't start", problem);
        return 1;
    }
    if (auto* shell = delegate.demoShell()) {
        QObject::connect(shell, &quillfen::app::DemoShell::finished, &application, &QCoreApplication::quit,
                         Qt::QueuedConnection);
    }
    QSocketNotifier notifier(termSignals, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, [&] {
        char drained[64];
        while (::read(termSignals, drained, sizeof drained) > 0) {
        }
        QCoreApplication::quit();
    });
    const int status = QGuiApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

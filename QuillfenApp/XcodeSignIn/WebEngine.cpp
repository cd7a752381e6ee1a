#include "QuillfenApp/XcodeSignIn/WebEngine.hpp"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtGlobal>

#include "QuillfenUI/Qt/WindowSurface.hpp"

#include <dlfcn.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace quillfen::xcodesignin::web {

namespace {

// Found next to the app through its run path (the bundle's Frameworks folder).
constexpr const char* libraryName = "libquillfen_sign_in_web.so";

QtMessageHandler passedOn = nullptr;

// The engine asks, as it loads, for an OpenGL context shared from before the application
// started. The app makes it only now, when the sheet needs it (see engine()).
void withoutShareContextWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))) {
        return;
    }
    if (passedOn) {
        passedOn(type, context, message);
    } else {
        qt_message_output(type, context, message);
    }
}

} // namespace

Engine* engine(std::string& problem) {
    static std::string failure;
    static Engine* const loaded = [] () -> Engine* {
        // The engine reads the context Qt would have shared from the start; made here, the
        // GL driver loads only for the sheet.
        // Where Qt can make no GL context the engine still needs one to read, and draws
        // in software.
        if (!qt_gl_global_share_context()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            if (ui::WindowSurface::current().openGL && !ui::WindowSurface::glDriverLeftOut() &&
                qgetenv("QT_XCB_GL_INTEGRATION") != "none") {
                context->create();
            }
            qt_gl_set_global_share_context(context);
        }
        passedOn = qInstallMessageHandler(withoutShareContextWarning);
        void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        qInstallMessageHandler(passedOn);
        if (!library) {
            const char* error = ::dlerror();
            failure = error ? error : libraryName;
            return nullptr;
        }
        auto* entry = reinterpret_cast<Engine* (*)()>(::dlsym(library, "quillfen_sign_in_web_engine"));
        if (!entry) {
            failure = std::string(libraryName) + " has no entry point";
            return nullptr;
        }
        return entry();
    }();
    if (!loaded) {
        problem = failure;
    }
    return loaded;
}

} // namespace quillfen::xcodesignin::web

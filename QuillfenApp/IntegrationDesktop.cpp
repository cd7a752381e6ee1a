/*
 * Supplies the real desktop functions that IntegrationSettings calls through its System struct.
 * The struct points at the main executor and at this object's two queues, while its functions hold
 * copies of the paths and not this object. Short-name checks and input-method work have separate
 * queues, so a slow install does not hold up a name check.
 */
#include "QuillfenApp/IntegrationDesktop.hpp"

#include "platform/Desktop/AccessibilityBus.hpp"
#include "quillfen_input/InputMethodCaret.hpp"
#include "quillfen_input/InputMethodInstall.hpp"

#include <QTimer>

namespace quillfen::app {

namespace fs = std::filesystem;
namespace install = input::InputMethodInstall;

IntegrationDesktop::IntegrationDesktop(platform::Executor& main, platform::UserPaths paths)
    : main_(main), paths_(std::move(paths)) {}

IntegrationSettings::System IntegrationDesktop::system(std::optional<fs::path> appContents, fs::path executable,
                                                       std::string appID) {
    // appContents is copied, not moved, because the install function below needs it as well. clock
    // is not named, so it keeps the default from the struct.
    return IntegrationSettings::System{
        .main = &main_,
        .probes = &probes_,
        .inputMethod = &inputMethod_,
        .repeat = [](std::chrono::milliseconds interval, std::function<void()> tick) -> std::shared_ptr<void> {
            // The returned pointer is the timer's only owner: dropping it destroys the QTimer and
            // so ends the ticks. A QTimer fires on the thread it was made on and needs an event
            // loop there, so repeat has to be called on the main thread.
            auto timer = std::make_shared<QTimer>();
            timer->setInterval(interval);
            QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
            timer->start();
            return timer;
        },
        .isTrusted = [] { return platform::accessibilityEnabled().value_or(false); },
        .requestTrust = [paths = paths_] { platform::allowAccessibility(paths); },
        .appContents = appContents,
        .executable = std::move(executable),
        .appID = std::move(appID),
        .installInputMethod =
            [paths = paths_, appContents] {
                // Checked when the install runs, not when the struct is built; syncZedInput
                // catches the exception and shows its text as the error.
                if (!appContents) {
                    throw install::Failure("this build of Quillfen has no input method");
                }
                // Kept in a local so that the input sources stay alive until install returns.
                auto sources = input::InputSources::ibus();
                install::install(input::InputMethodCaret::shared().identity(), *appContents, paths,
                                 install::System::real(*sources));
            },
        .removeInputMethod = [paths = paths_](bool force) { return install::remove(paths, force); },
        .setInputMethodCaret = [](bool on) { input::InputMethodCaret::shared().setEnabled(on); },
        .checkShortName = [paths = paths_](const std::string& name, const fs::path& bin) {
            return shell::ShortName::check(name, bin, paths);
        },
    };
}

} // namespace quillfen::app

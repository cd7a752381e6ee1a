#pragma once
#include <functional>
#include <optional>
#include <string>

#include "QuillfenApp/KitModel/ProblemReport.hpp"

class QQuickWindow;

namespace quillfen::app {

// The alert that lets the user send a problem report: on the public issue form, or by
// mail to the developer.
struct ProblemReportAlert {
    enum class Choice { github, email, cancel };

    static constexpr const char* message = "Report a Problem";
    static constexpr const char* informative =
        "On GitHub the report becomes a public issue, so others with the same problem find it. You see and can edit "
        "everything in it before you submit; leave out anything private.\n\nNo GitHub account? Send it by email "
        "instead: only Quillfen's developer reads it.";
    static constexpr const char* githubButton = "Open on GitHub";
    static constexpr const char* emailButton = "Email Instead";
    static constexpr const char* cancelButton = "Cancel";

    // The link a choice opens; none for Cancel.
    static std::optional<std::string> link(const kit::ProblemReport& report, Choice choice);

    using OpenLink = std::function<void(const std::string& url)>;
    // Gives the chosen link to the desktop's default application; when none takes it (no
    // browser or mail program set up), a window shows the address or the mail to copy.
    static void openWithDesktop(const kit::ProblemReport& report, Choice choice);
    // That window's texts: the heading, what to do, and the text to copy.
    struct Unopened {
        std::string message;
        std::string informative;
        std::string text;
    };
    static Unopened unopened(const kit::ProblemReport& report, Choice choice);

    // Shows the alert in front and waits for the answer, the rest of the app running on;
    // then hands the chosen link to open, none: to the desktop. Closing the window is
    // Cancel. Main thread only.
    static Choice show(const kit::ProblemReport& report, const OpenLink& open = {});
    // The same on a later turn of the main loop, after the menu or panel that asked has
    // closed.
    static void showSoon(kit::ProblemReport report);
    // The alert on screen, for tests; none when no alert is shown.
    static QQuickWindow* shown();
    // The window of a link nothing opened, for tests; none when it is not shown.
    static QQuickWindow* shownUnopened();
};

} // namespace quillfen::app

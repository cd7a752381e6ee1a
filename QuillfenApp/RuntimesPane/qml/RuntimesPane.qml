import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)

// The Runtimes section's page: the chosen tab's content; without the runtimes installer,
// the Languages tab says what is missing. The window's header holds the tab bar.
Column {
    id: pane
    required property RuntimesPaneController runtimes
    // The height of the window's page: the Languages tab fills it, its list and its detail
    // scrolling each on its own; 0: as tall as its content.
    property real viewHeight: 0

    objectName: "runtimesPane"
    // Shown, it loads, and loads again each time the app becomes active.
    Component.onCompleted: runtimes.paneShown(true)
    Component.onDestruction: runtimes.paneShown(false)

    Loader {
        id: page
        width: pane.width
        sourceComponent: pane.runtimes.tab === "managers" ? managers
            : pane.runtimes.hasRunner ? languages : missing
    }

    ReplaceSheet {
        runtimes: pane.runtimes
    }

    // The Apple sign-in sheet, a new one each time the model asks for it, when the app
    // offers one.
    Loader {
        id: signIn
        objectName: "signInLoader"
        active: pane.runtimes.signingIn && pane.runtimes.signInService !== null
        onActiveChanged: {
            if (active)
                setSource(pane.runtimes.signInSheet, {runtimes: pane.runtimes, service: pane.runtimes.signInService});
        }
    }

    Component {
        id: languages
        LanguagesTab {
            width: page.width
            viewHeight: pane.viewHeight
            runtimes: pane.runtimes
            onOpenManagers: pane.runtimes.tab = "managers"
        }
    }
    Component {
        id: managers
        ManagersTab {
            width: page.width
            runtimes: pane.runtimes
        }
    }
    Component {
        id: missing
        Card {
            objectName: "runnerMissing"
            width: page.width
            glass: true
            CardHeader {
                width: parent.width
                eyebrow: "Versions"
                title: "Version manager missing"
                subtitle: "Part of Quillfen is missing. Install Quillfen again."
            }
        }
    }
}

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The Terminal section's page: the tab bar over the chosen tab's page. A page is made
// afresh each time its tab is chosen, so what it keeps only for itself starts again.
Column {
    id: pane
    required property TerminalPaneController terminal
    // The height of the settings page the pane scrolls in; the window's when alone.
    property real pageHeight: Window.height
    // The tab bar and the terminal picture, unless the window shows them in its header.
    property bool showsHeader: true
    spacing: 16

    // On screen: this section in a window that is shown.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: terminal.setOnScreen(onScreen)
    Component.onCompleted: terminal.setOnScreen(onScreen)
    Component.onDestruction: terminal.setOnScreen(false)

    Loader {
        active: pane.showsHeader
        visible: active
        width: pane.width
        sourceComponent: TerminalPaneHeader {
            width: pane.width
            terminal: pane.terminal
            pageHeight: pane.pageHeight
        }
    }
    Loader {
        id: page
        objectName: "terminalPage"
        width: pane.width
        sourceComponent: pane.terminal.tab === "prompt" && pane.terminal.look ? promptTab
                       : pane.terminal.tab === "font" && pane.terminal.fonts ? fontTab
                       : pane.terminal.tab === "apps" ? appsTab
                       : pane.terminal.tab === "title" && pane.terminal.look ? titleTab
                       : pane.terminal.tab === "colors" && pane.terminal.colors ? colorsTab : null
    }
    Component {
        id: appsTab
        AppsTab {
            width: page.width
            terminal: pane.terminal
            // Terminals installed or removed while the window was away show at once.
            Component.onCompleted: pane.terminal.discover()
        }
    }
    Component {
        id: promptTab
        PromptTab {
            width: page.width
            look: pane.terminal.look
            fonts: pane.terminal.fonts
        }
    }
    Component {
        id: colorsTab
        ColorsTab {
            width: page.width
            colors: pane.terminal.colors
            look: pane.terminal.look
        }
    }
    Component {
        id: fontTab
        FontTab {
            width: page.width
            model: pane.terminal.fonts
            onOpenApps: pane.terminal.tab = "apps"
        }
    }
    Component {
        id: titleTab
        TitleTab {
            width: page.width
            look: pane.terminal.look
        }
    }
}

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Terminal section's tab bar and, above every page but Apps, the live terminal
// picture: the settings window keeps them in its header, above the scrolling page.
Column {
    id: header
    required property TerminalPaneController terminal
    // The height of the window the section is shown in.
    property real pageHeight: Window.height
    spacing: 16

    PageTabBar {
        objectName: "terminalTabs"
        tabs: header.terminal.tabs
        selection: header.terminal.tab
        onSelected: value => header.terminal.tab = value
    }
    Loader {
        objectName: "lookPreview"
        width: header.width
        active: header.terminal.tab !== "apps" && header.terminal.look !== null
        visible: active
        // The loaded picture reads the header it is made in (Qt 6.4's qmllint cannot bind
        // an inline component to its outer scope).
        // qmllint disable unqualified
        sourceComponent: TerminalLookPreview {
            width: header.width
            look: header.terminal.look
            family: header.terminal.fonts ? header.terminal.fonts.chosenFont : ""
            colorsTab: header.terminal.colors
            // Half the window stays for the settings below; the picture scrolls instead.
            maxHeight: Math.max(Math.min(header.pageHeight - 420, header.pageHeight / 2 - 230), 150)
        }
        // qmllint enable unqualified
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.PopupPane
import Quillfen.SettingsWindow
import Quillfen.TerminalPane
import Quillfen.RuntimesPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The settings window's content: the glow, the chosen section's header and page, and the
// top bar with the section bar and the look menu over them.
Item {
    id: root
    required property SettingsController settings
    // The Popup section's state; none leaves that page empty.
    property PopupPaneController popupPane: null
    readonly property bool popupShown: settings.section === "appearance" && popupPane !== null
    // The Terminal section's state; none: that section stays empty.
    property TerminalPaneController terminal: null
    readonly property bool terminalShown: settings.section === "terminals" && terminal !== null
    // The app's runtimes, for the Runtimes section; none in a window without them.
    property RuntimesPaneController runtimes: null
    readonly property bool runtimesShown: settings.section === "runtimes" && runtimes !== null
    implicitWidth: 940
    implicitHeight: 860
    // A store fixed or broken meanwhile shows when the user comes back to the window.
    Window.onActiveChanged: if (Window.active) root.settings.recheckStore()

    GlowBackdrop {
        id: glow
        objectName: "windowGlow"
        anchors.fill: parent
        leadGlow: root.settings.glowLead
        trailGlow: root.settings.glowTrail
        strength: root.settings.glowStrength
        leadRadius: 640
        trailRadius: 700
    }

    Column {
        id: header
        objectName: "sectionHeader"
        x: 32
        y: 64
        width: Math.min(root.width - 64, 1040)
        spacing: 6

        // Above everything else: changes here would not last.
        Column {
            objectName: "storeProblem"
            visible: root.settings.storeProblem !== ""
            width: parent.width
            height: visible ? implicitHeight + 8 : 0
            spacing: 6
            ErrorNote {
                objectName: "storeProblemNote"
                width: parent.width
                boxed: true
                symbol: "exclamationmark.triangle.fill"
                color: "#FF9F0A"
                text: "Changes made here are not saved. " + root.settings.storeProblem + "."
            }
            LinkButton {
                objectName: "storeFolderButton"
                x: 12
                text: "Show the Folder"
                onClicked: root.settings.showStoreFolder()
            }
        }
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, reset.implicitHeight)
            Text {
                id: title
                objectName: "sectionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.settings.title
                font: Kit.bold34
                color: Kit.palette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Loader {
                anchors.left: title.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                active: root.runtimesShown
                sourceComponent: RuntimesPill {
                    runtimes: root.runtimes
                }
            }
            Loader {
                anchors.left: title.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                active: root.terminalShown && root.terminal.integration !== null
                sourceComponent: SetupPill {
                    integration: root.terminal.integration
                    onOpen: root.terminal.tab = "apps"
                }
            }
            PillButton {
                id: reset
                objectName: "resetButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.settings.resetShown
                enabled: root.settings.resetEnabled
                text: root.settings.resetLabel
                onClicked: root.settings.reset()
            }
        }
        Text {
            objectName: "sectionSubtitle"
            width: parent.width
            text: root.settings.subtitle
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Kit.palette.muted
        }
        // The section's strip stays in the header while the page scrolls under it.
        Item {
            visible: popupStrip.shown
            width: parent.width
            implicitHeight: popupStrip.height + 10
            LazyPart {
                id: popupStrip
                objectName: "popupPreview"
                y: 10
                width: parent.width
                shown: root.popupShown
                file: "../PopupPane/TerminalMock.qml"
                initial: ({objectName: "terminalMock", pane: root.popupPane,
                           maxHeight: Qt.binding(() => Math.max(root.height - 150 - 220, 170))})
            }
        }
        Item {
            visible: terminalStrip.shown
            width: parent.width
            implicitHeight: terminalStrip.height + 10
            LazyPart {
                id: terminalStrip
                y: 10
                width: parent.width
                shown: root.terminalShown
                file: "../TerminalPane/TerminalPaneHeader.qml"
                initial: ({terminal: root.terminal, pageHeight: Qt.binding(() => root.height)})
            }
        }
        Item {
            visible: runtimesStrip.shown
            width: parent.width
            implicitHeight: runtimesStrip.height + 10
            LazyPart {
                id: runtimesStrip
                y: 10
                shown: root.runtimesShown
                file: "../RuntimesPane/RuntimesTabBar.qml"
                initial: ({runtimes: root.runtimes})
            }
        }
    }

    Flickable {
        id: page
        objectName: "page"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: root.width
        clip: true
        contentWidth: width
        contentHeight: content.height + 14 + 32
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: ScrollBarControl {
            objectName: "pageScrollBar"
        }
        // Another tab is another page: it starts at its top.
        Connections {
            target: root.terminal
            function onTabChanged() { page.contentY = 0 }
        }
        Connections {
            target: root.runtimes
            function onTabChanged() { page.contentY = 0 }
        }

        LazyPart {
            id: content
            objectName: "pageContent"
            y: 14
            x: Math.max(32, (page.width - width) / 2)
            width: Math.min(page.width - 64, 1040)
            // A section whose state the window was not given stays an empty page.
            shown: root.settings.section === "app" || root.popupShown || root.terminalShown || root.runtimesShown
            file: root.popupShown ? "../PopupPane/PopupPane.qml"
                : root.runtimesShown ? "../RuntimesPane/RuntimesPane.qml"
                : root.terminalShown ? "../TerminalPane/TerminalPane.qml" : "AppPane.qml"
            initial: root.popupShown ? {objectName: "popupPane", pane: root.popupPane}
                   : root.runtimesShown ? {runtimes: root.runtimes, viewHeight: Qt.binding(() => page.height - 14 - 32)}
                   : root.terminalShown ? {terminal: root.terminal, showsHeader: false} : {settings: root.settings}
        }
    }

    // Content scrolled up under the header fades into the backdrop instead of being cut.
    TopFade {
        objectName: "topFade"
        y: page.y
        width: page.width
        height: 14
        backdrop: glow
    }

    TopBarLayout {
        objectName: "topBar"
        x: 20
        y: 10
        width: root.width - 40
        height: implicitHeight
        gap: 12
        trafficLights: 60
        SectionBar {
            objectName: "sectionBar"
            settings: root.settings
        }
        AppLookMenu {
            settings: root.settings
        }
    }
}

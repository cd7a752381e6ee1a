import QtQuick
import Quillfen.Kit
import Quillfen.App

// The panel under the tray item: header, problem, setup card, overview, shortcuts and
// footer. Every value comes from the model; every button calls one of its actions.
Window {
    id: panel
    required property StatusPanelModel model

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 380
    height: Math.max(1, Math.ceil(stack.implicitHeight + 32))
    color: Kit.palette.paper
    title: "Quillfen"

    // Escape closes the panel, here only: the settings window keeps its own.
    Shortcut { sequence: "Esc"; context: Qt.WindowShortcut; onActivated: panel.model.dismiss() }
    Shortcut { sequence: "Ctrl+Q"; context: Qt.WindowShortcut; onActivated: panel.model.quit() }
    Shortcut { sequence: "Ctrl+,"; context: Qt.WindowShortcut; onActivated: panel.model.openSettings("") }

    GlowBackdrop {
        anchors.fill: parent
        leadGlow: Qt.rgba(220 / 255, 62 / 255, 111 / 255, 1)
        trailGlow: Qt.rgba(135 / 255, 143 / 255, 244 / 255, 1)
        strength: Kit.palette.dark ? 0.30 : 0.18
        leadRadius: 360
        trailRadius: 400
        colors: Kit.palette
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Kit.palette.edge
        radius: 0
    }

    Column {
        id: stack
        objectName: "panelStack"
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 16

        Row {
            objectName: "header"
            width: parent.width
            spacing: 10
            Rectangle {
                width: 36; height: 36; radius: 9
                color: Kit.palette.accent
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                Symbol { anchors.centerIn: parent; name: "text.append"; color: Kit.palette.onAccent; pointSize: 18 }
            }
            TitleStack {
                width: parent.width - 46 - (pill.visible ? pill.width + 10 : 0)
                anchors.verticalCenter: parent.verticalCenter
                title: "Quillfen"
                subtitle: "Autocomplete for zsh"
                font.pixelSize: 15
                font.bold: true
                spacing: 1
                oneLine: true
                minimumScale: 0.85
                isHeader: true
            }
            StatusPill {
                id: pill
                objectName: "versionPill"
                visible: panel.model.hasUpdater
                anchors.verticalCenter: parent.verticalCenter
                symbol: panel.model.updateAvailable ? "arrow.down.circle.fill" : (panel.model.upToDate ? "checkmark" : "")
                title: panel.model.versionTitle
                help: panel.model.versionHelp
                enabled: !panel.model.busy || panel.model.updateAvailable
                Accessible.name: panel.model.versionLabel
                onClicked: panel.model.checkForUpdates()
            }
        }

        ErrorNote {
            objectName: "problemNote"
            visible: panel.model.problem !== ""
            width: parent.width
            text: panel.model.problem
            symbol: "exclamationmark.triangle.fill"
            color: "#FF9500"
            boxed: true
        }

        Surface {
            objectName: "setupCard"
            width: parent.width
            height: card.implicitHeight + 28
            cornerRadius: 14
            glass: true
            edge: "transparent"
            shadow: false
            Row {
                id: card
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 14
                Rectangle {
                    objectName: "statusRing"
                    width: 46; height: 46; radius: 23
                    anchors.verticalCenter: parent.verticalCenter
                    color: "transparent"
                    border.width: 4
                    border.color: panel.model.setupState === 0 ? "#34C759"
                                : panel.model.setupState === 1 ? "#FF9500"
                                : panel.model.setupState === 2 ? "#FF3B30" : Kit.palette.faint
                }
                Column {
                    width: parent.width - 60
                    spacing: 3
                    anchors.verticalCenter: parent.verticalCenter
                    TitleStack {
                        width: parent.width
                        title: panel.model.setupTitle
                        subtitle: panel.model.setupText
                        font: Kit.semibold15
                        spacing: 3
                    }
                    Item { width: 1; height: 6; visible: setupButton.visible }
                    PillButton {
                        id: setupButton
                        objectName: "setupButton"
                        visible: panel.model.setupButton !== ""
                        kind: PillButton.Kind.Prominent
                        text: panel.model.setupButton
                        onClicked: panel.model.setupAction()
                    }
                }
            }
        }

        Column {
            objectName: "overview"
            width: parent.width
            spacing: 8
            Text { text: "Overview"; font.pixelSize: 13; font.bold: true; color: Kit.palette.ink; Accessible.role: Accessible.Heading }
            Grid {
                columns: 2
                columnSpacing: 10
                rowSpacing: 10
                width: parent.width
                OverviewTile {
                    width: (parent.width - 10) / 2
                    title: "Terminal tabs"; value: panel.model.shellsValue
                    symbol: "terminal.fill"; symbolColor: Qt.rgba(45 / 255, 180 / 255, 160 / 255, 1)
                }
                OverviewTile {
                    width: (parent.width - 10) / 2
                    title: "Commands"; value: panel.model.commandsValue
                    valueColor: panel.model.commandsMissing ? "#FF9500" : Kit.palette.muted
                    symbol: "books.vertical.fill"; symbolColor: Qt.rgba(139 / 255, 92 / 255, 246 / 255, 1)
                    help: panel.model.commandsHelp
                }
                OverviewTile {
                    width: (parent.width - 10) / 2
                    title: "Accessibility"; value: panel.model.accessibilityValue
                    valueColor: panel.model.trusted ? "#34C759" : "#FF9500"
                    symbol: "accessibility"; symbolColor: "#007AFF"
                    buttonText: panel.model.showsAllow ? "Allow" : ""
                    onButtonClicked: panel.model.allowAccessibility()
                }
                OverviewTile {
                    width: (parent.width - 10) / 2
                    title: "Open at login"; value: panel.model.loginValue
                    valueColor: panel.model.loginPending ? "#FF9500" : Kit.palette.muted
                    symbol: "power"; symbolColor: "#34C759"
                    switchTitle: "Open at login"
                    switchOn: panel.model.loginOn
                    onSwitchEdited: (turnedOn) => panel.model.setOpenAtLogin(turnedOn)
                }
            }
        }

        Column {
            objectName: "customize"
            width: parent.width
            spacing: 8
            Text { text: "Customize"; font.pixelSize: 13; font.bold: true; color: Kit.palette.ink; Accessible.role: Accessible.Heading }
            Row {
                width: parent.width
                spacing: 8
                ShortcutTile {
                    width: (parent.width - 24) / 4
                    section: "appearance"; title: "Popup"; symbol: "paintpalette.fill"; tint: "#FF2D55"
                    onClicked: panel.model.openSettings(section)
                }
                ShortcutTile {
                    width: (parent.width - 24) / 4
                    section: "terminals"; title: "Terminal"; symbol: "terminal.fill"; tint: "#30B0C7"
                    onClicked: panel.model.openSettings(section)
                }
                ShortcutTile {
                    width: (parent.width - 24) / 4
                    section: "app"; title: "App"; symbol: "macwindow"; tint: "#5856D6"
                    onClicked: panel.model.openSettings(section)
                }
                ShortcutTile {
                    width: (parent.width - 24) / 4
                    section: "runtimes"; title: "Runtimes"; symbol: "shippingbox.fill"; tint: "#FF9500"
                    onClicked: panel.model.openSettings(section)
                }
            }
        }

        Item {
            width: parent.width
            height: footer.implicitHeight + 2
            RowDivider { width: parent.width; y: -8 }
            Row {
                id: footer
                objectName: "footer"
                y: 2
                width: parent.width
                spacing: 4
                FooterButton { text: "Settings…"; symbol: "gearshape"; onClicked: panel.model.openSettings("") }
                FooterButton {
                    text: "Report…"; symbol: "exclamationmark.bubble"
                    help: "Report a problem: a GitHub issue or an email"
                    Accessible.name: "Report a Problem"
                    onClicked: panel.model.reportProblem()
                }
                Item { width: Math.max(8, footer.width - x - quitButton.width); height: 1 }
                FooterButton { id: quitButton; text: "Quit Quillfen"; symbol: "power"; onClicked: panel.model.quit() }
            }
        }
    }
}

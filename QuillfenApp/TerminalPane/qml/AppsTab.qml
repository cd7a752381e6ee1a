pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Apps tab: the status card with the zsh switch, the terminal apps with the Zed
// input-method row and every supported terminal, and the Access and startup card. The
// integration's parts show only when the app hands its integration settings in.
Column {
    id: tab
    required property TerminalPaneController terminal
    readonly property IntegrationController integration: terminal.integration
    readonly property FontsController fonts: terminal.fonts
    readonly property int cardColumns: terminal.cardColumns(width)
    spacing: 20

    readonly property color green: Kit.palette.dark ? "#30D158" : "#34C759"
    readonly property color blue: Kit.palette.dark ? "#0A84FF" : "#007AFF"
    readonly property color indigo: Kit.palette.dark ? "#5E5CE6" : "#5856D6"

    Card {
        id: statusCard
        objectName: "statusCard"
        visible: tab.integration !== null
        width: tab.width
        glass: true
        Item {
            width: parent.width
            height: Math.max(ring.height, statusText.height, switchButton.height)
            StatusRing {
                id: ring
                objectName: "statusRing"
                anchors.verticalCenter: parent.verticalCenter
                size: 56
                tint: tab.integration ? tab.integration.ringTint : "muted"
                symbol: tab.integration ? tab.integration.ringSymbol : "power"
                filled: tab.integration ? tab.integration.ringFilled : 0
            }
            Column {
                id: statusText
                anchors.verticalCenter: parent.verticalCenter
                x: ring.width + 18
                // 18 before the button and a space of at least 12.
                width: parent.width - x - 18 - 12 - switchButton.width
                spacing: 4
                Text {
                    objectName: "statusTitle"
                    width: parent.width
                    text: tab.integration ? tab.integration.statusTitle : ""
                    font: Kit.bold20
                    color: Kit.palette.ink
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "statusDetail"
                    width: parent.width
                    text: tab.integration ? tab.integration.statusDetail : ""
                    font.pixelSize: 13
                    color: Kit.palette.muted
                    wrapMode: Text.Wrap
                }
                FailureNote {
                    objectName: "shellFailure"
                    width: parent.width
                    visible: tab.integration !== null && tab.integration.shellError !== ""
                    title: "Couldn't update your shell startup file"
                    detail: tab.integration ? tab.integration.shellError : ""
                }
            }
            PillButton {
                id: switchButton
                objectName: "shellSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool isOn: tab.integration !== null && tab.integration.shellEnabled
                text: isOn ? "Turn Off" : "Turn On"
                kind: isOn ? PillButton.Kind.Secondary : PillButton.Kind.Prominent
                onClicked: tab.integration.switchShell(!isOn)
            }
        }
    }

    Card {
        objectName: "appsCard"
        width: tab.width
        Column {
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: Math.max(appsHeader.height, setUpIcons.height)
                CardHeader {
                    id: appsHeader
                    // 12 before the button and a space of at least 12.
                    width: parent.width - setUpIcons.width - 24
                    eyebrow: "Apps"
                    title: "Your terminal apps"
                    subtitle: "Autocomplete works with zsh in the apps checked. Each switch changes that app's own settings; off puts back what was there."
                }
                PillButton {
                    id: setUpIcons
                    objectName: "setUpIcons"
                    anchors.right: parent.right
                    text: "Set Up Icons"
                    enabled: tab.terminal.canSetUpIcons
                    onClicked: tab.terminal.setUpIcons()
                    HelpTip {
                        text: "Installs a Nerd Font where one is missing and turns icons on wherever Quillfen can"
                    }
                }
            }
            Note {
                objectName: "noApps"
                visible: tab.terminal.appRows.length === 0
                text: "No terminal apps found."
            }
            Column {
                objectName: "appTable"
                width: parent.width
                visible: tab.terminal.appRows.length > 0
                Row {
                    objectName: "appColumnsHeader"
                    anchors.right: parent.right
                    topPadding: 6
                    bottomPadding: 6
                    // Each cell carries its own label.
                    Accessible.ignored: true
                    Repeater {
                        model: tab.terminal.appColumns
                        delegate: Item {
                            required property var modelData
                            width: modelData.width
                            height: caption.height
                            Eyebrow {
                                id: caption
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: parent.modelData.label
                            }
                        }
                    }
                }
                Repeater {
                    model: tab.terminal.appRows
                    delegate: Column {
                        id: appRow
                        required property var modelData
                        required property int index
                        // None while the repeater takes a row away on a refresh of the list.
                        width: parent ? parent.width : 0
                        RowDivider {}
                        Item {
                            objectName: "appRow-" + appRow.modelData.id
                            width: parent.width
                            height: Math.max(32, names.height) + 16
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 32
                                height: 32
                                radius: 8
                                visible: !appIcon.visible
                                Accessible.ignored: true
                                gradient: Gradient {
                                    GradientStop { position: 0; color: Qt.hsva(appRow.modelData.hue / 360, 0.5, 0.62 * 1.1, 1) }
                                    GradientStop { position: 1; color: Qt.hsva(appRow.modelData.hue / 360, 0.5, 0.62, 1) }
                                }
                                Text {
                                    anchors.centerIn: parent
                                    text: appRow.modelData.initials
                                    color: "white"
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }
                            Image {
                                id: appIcon
                                objectName: "appIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 32
                                height: 32
                                visible: status === Image.Ready
                                source: appRow.modelData.icon.startsWith("/") ? "file://" + appRow.modelData.icon : ""
                                sourceSize.width: 64
                                sourceSize.height: 64
                                Accessible.ignored: true
                            }
                            TitleStack {
                                id: names
                                objectName: "appTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                x: 44
                                // 12 before the cells and a space of at least 8.
                                width: parent.width - x - 20 - cells.width
                                title: appRow.modelData.name
                                subtitle: appRow.modelData.detail
                                subtitleColor: appRow.modelData.warns ? (Kit.palette.dark ? "#FF9F0A" : "#FF9500") : Kit.palette.muted
                            }
                            Row {
                                id: cells
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                Repeater {
                                    model: appRow.modelData.cells
                                    delegate: Item {
                                        id: cell
                                        required property var modelData
                                        required property int index
                                        objectName: "cell-" + appRow.modelData.id + "-" + index
                                        readonly property string kind: modelData.kind
                                        width: tab.terminal.appColumns[index].width
                                        height: 32
                                        // The cell's help ("The popup opens at the cursor", a
                                        // switch's detail) shows on hover.
                                        HelpTip {
                                            text: cell.modelData.help ?? ""
                                        }
                                        Text {
                                            anchors.centerIn: parent
                                            visible: cell.kind === "dash"
                                            text: "—"
                                            font.pixelSize: 12
                                            color: Kit.palette.muted
                                            opacity: 0.6
                                            Accessible.ignored: true
                                        }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            visible: cell.kind === "check"
                                            width: 18
                                            height: 18
                                            radius: 9
                                            color: tab.green
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: cell.modelData.title
                                            Symbol {
                                                anchors.centerIn: parent
                                                name: "checkmark"
                                                pointSize: 11
                                                width: 12
                                                height: 12
                                                color: "white"
                                            }
                                        }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            visible: cell.kind === "emptyCircle"
                                            width: 18
                                            height: 18
                                            radius: 9
                                            color: "transparent"
                                            border.width: 2.5
                                            border.color: Kit.palette.surfaceSoft
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: cell.modelData.title
                                        }
                                        LoadingNote {
                                            anchors.centerIn: parent
                                            visible: cell.kind === "spinner"
                                        }
                                        SwitchControl {
                                            anchors.centerIn: parent
                                            visible: cell.kind === "toggle"
                                            title: cell.modelData.title
                                            Accessible.description: cell.modelData.help
                                            isOn: cell.modelData.on
                                            enabled: cell.modelData.enabled
                                            onEdited: turnedOn => tab.terminal.setAppSwitch(appRow.index, cell.index, turnedOn)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Column {
                objectName: "zedRow"
                width: parent.width
                visible: tab.terminal.showsZedRow
                spacing: 8
                SettingRow {
                    title: "Autocomplete in " + tab.terminal.inputMethodApps
                    subtitle: "A hidden input method tells Quillfen where the cursor is in " + tab.terminal.inputMethodApps
                              + ". It never reads what you type."
                    leading: IconTile {
                        size: 36
                        IconTileSymbol { size: 36; name: "keyboard"; color: tab.indigo }
                    }
                    Item {
                        width: 32
                        height: 18
                        LoadingNote {
                            objectName: "zedBusy"
                            anchors.centerIn: parent
                            visible: tab.integration !== null && tab.integration.zedInputBusy
                            Accessible.name: "Turning on Zed's input method"
                        }
                        SwitchControl {
                            objectName: "zedSwitch"
                            visible: tab.integration !== null && !tab.integration.zedInputBusy
                            title: "Autocomplete in " + tab.terminal.inputMethodApps
                            isOn: tab.integration !== null && tab.integration.zedInput
                            onEdited: turnedOn => tab.integration.setZedInput(turnedOn)
                        }
                    }
                }
                FailureNote {
                    objectName: "zedFailure"
                    width: parent.width
                    visible: tab.integration !== null && tab.integration.zedInputError !== ""
                    title: "Couldn't change Zed's input method"
                    detail: tab.integration ? tab.integration.zedInputError : ""
                }
            }
            SupportedTerminals {
                width: parent.width
                terminal: tab.terminal
            }
            LoadingNote {
                objectName: "iconsProgress"
                visible: tab.fonts !== null && tab.fonts.progress !== ""
                text: tab.fonts ? tab.fonts.progress : ""
            }
            Note {
                objectName: "iconsSummary"
                visible: tab.fonts !== null && tab.fonts.summary !== ""
                text: tab.fonts ? tab.fonts.summary : ""
            }
            FailureNote {
                objectName: "iconsFailure"
                width: parent.width
                visible: tab.fonts !== null && tab.fonts.error !== ""
                title: "Couldn't set up the icon font"
                detail: tab.fonts ? tab.fonts.error : ""
            }
            Row {
                objectName: "iconsNote"
                visible: tab.terminal.iconsNote !== ""
                width: parent.width
                spacing: 8
                Note {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - useSwitches.width - 8
                    text: tab.terminal.iconsNote
                }
                LinkButton {
                    id: useSwitches
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Use the switches"
                    font.weight: Font.Medium
                    onClicked: tab.terminal.useIconSwitches()
                }
            }
            Row {
                objectName: "fontNote"
                visible: tab.terminal.showsFontNote
                width: parent.width
                spacing: 8
                Note {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - pickFont.width - 8
                    text: "The Font switches wait for a font: pick the one your terminals should draw with."
                }
                LinkButton {
                    id: pickFont
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Pick a Font"
                    font.weight: Font.Medium
                    onClicked: tab.terminal.tab = "font"
                }
            }
            Note {
                objectName: "colorsNote"
                visible: tab.terminal.showsColorsNote
                text: "The Colors switches need Colors → Use in my terminals on."
            }
        }
    }

    Grid {
        id: cards
        objectName: "cardGrid"
        visible: tab.integration !== null
        width: tab.width
        columns: tab.cardColumns
        columnSpacing: 20
        rowSpacing: 20
        readonly property real cell: (width - (columns - 1) * columnSpacing) / columns

        Card {
            objectName: "accessCard"
            width: cards.cell
            Column {
                width: parent.width
                spacing: 8
                CardHeader {
                    width: parent.width
                    eyebrow: "Permissions"
                    title: "Access and startup"
                }
                Column {
                    width: parent.width
                    SettingRow {
                        title: "Accessibility"
                        subtitle: "Lets Quillfen find the text cursor, so the popup opens right under what you type."
                        leading: IconTile {
                            size: 36
                            IconTileSymbol { size: 36; name: "accessibility"; color: tab.blue }
                        }
                        Item {
                            readonly property bool trusted: tab.integration !== null && tab.integration.accessibilityTrusted
                            width: Math.max(allowed.implicitWidth, allow.implicitWidth)
                            height: Math.max(allowed.implicitHeight, allow.implicitHeight)
                            Row {
                                id: allowed
                                objectName: "accessibilityAllowed"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                opacity: parent.trusted ? 1 : 0
                                scale: parent.trusted ? 1 : 0.6
                                visible: opacity > 0
                                Behavior on opacity {
                                    enabled: Kit.durations[Kit.State] > 0
                                    MotionNumber { motion: Kit.State }
                                }
                                Behavior on scale {
                                    enabled: Kit.durations[Kit.State] > 0
                                    MotionNumber { motion: Kit.State }
                                }
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "checkmark.circle.fill"
                                    pointSize: 13
                                    width: 15
                                    height: 15
                                    color: tab.green
                                }
                                Text {
                                    text: "Allowed"
                                    font: Kit.semibold13
                                    color: tab.green
                                }
                            }
                            PillButton {
                                id: allow
                                objectName: "accessibilityAllow"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Allow…"
                                kind: PillButton.Kind.Prominent
                                opacity: parent.trusted ? 0 : 1
                                visible: opacity > 0
                                Behavior on opacity {
                                    enabled: Kit.durations[Kit.State] > 0
                                    MotionNumber { motion: Kit.State }
                                }
                                onClicked: tab.integration.openAccessibility()
                            }
                        }
                    }
                    RowDivider {}
                    SettingRow {
                        title: "Open at login"
                        subtitle: "Keeps autocomplete running after a restart."
                        leading: IconTile {
                            size: 36
                            IconTileSymbol { size: 36; name: "power"; color: tab.green }
                        }
                        SwitchControl {
                            objectName: "loginSwitch"
                            title: "Open at login"
                            isOn: tab.integration !== null && tab.integration.openAtLogin
                            onEdited: turnedOn => tab.integration.setOpenAtLogin(turnedOn)
                        }
                    }
                }
                FailureNote {
                    objectName: "loginFailure"
                    width: parent.width
                    visible: tab.integration !== null && tab.integration.loginError !== ""
                    title: "Couldn't change Open at login"
                    detail: tab.integration ? tab.integration.loginError : ""
                }
            }
        }
        // The app's short-name card, in the second column from 800 points on.
        Card {
            objectName: "shortNameCard"
            visible: tab.terminal.shortNameCard !== null
            width: cards.cell
            Loader {
                id: shortName
                objectName: "shortNameLoader"
                width: parent.width
                function load() {
                    if (tab.terminal.shortNameCard !== null)
                        setSource(tab.terminal.shortNameView, {card: tab.terminal.shortNameCard})
                    else
                        source = ""
                }
                Component.onCompleted: load()
                Connections {
                    target: tab.terminal
                    function onShortNameCardChanged() { shortName.load() }
                }
            }
        }
    }
}

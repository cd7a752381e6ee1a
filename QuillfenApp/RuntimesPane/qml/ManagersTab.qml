pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// The Other Managers tab: what other version managers and Homebrew left behind, or,
// when nothing was found, which managers are looked for.
Column {
    id: tab
    required property RuntimesPaneController runtimes
    readonly property var brew: runtimes.brew
    readonly property bool nothingFound: runtimes.managers.length === 0 && brew.rows.length === 0
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    objectName: "managersTab"
    spacing: 16

    Card {
        objectName: "noManagers"
        visible: tab.nothingFound
        glass: true
        Column {
            width: parent.width
            spacing: 12
            CardHeader {
                width: parent.width
                eyebrow: "Replace"
                title: "No other version managers"
                subtitle: "Only Quillfen switches language versions in your shell. When one of these is on this computer, or Homebrew installed a language, it shows here with a way to move its versions to Quillfen:"
            }
            FlowLayout {
                width: parent.width
                spacing: 6
                Repeater {
                    model: tab.runtimes.managerNames
                    delegate: VersionTag {
                        required property string modelData
                        text: modelData
                    }
                }
            }
            PillButton {
                objectName: "lookAgain"
                text: "Look Again"
                onClicked: tab.runtimes.lookAgain()
            }
        }
    }

    Card {
        objectName: "managersCard"
        visible: !tab.nothingFound
        Column {
            id: managerList
            width: parent.width
            spacing: 8
            CardHeader {
                width: parent.width
                eyebrow: "Replace"
                title: "Other version managers"
                subtitle: "Replace installs the same versions with Quillfen, makes the manager's defaults Quillfen's, reinstalls its global npm packages, gems and pip tools into them and turns its lines in your shell startup files off, so only one of them switches versions in your shell. Removing the manager is a separate choice."
            }
            Repeater {
                model: tab.runtimes.managers
                delegate: Column {
                    id: managerEntry
                    required property var modelData
                    // Named, not `parent`: a row being remade has none for a moment.
                    width: managerList.width
                    RowDivider {}
                    SettingRow {
                        objectName: "managerRow-" + managerEntry.modelData.manager
                        title: managerEntry.modelData.manager
                        subtitle: managerEntry.modelData.subtitle
                        leading: IconTile {
                            size: 36
                            IconTileSymbol {
                                size: 36
                                name: managerEntry.modelData.symbol
                                color: managerEntry.modelData.tint ?? Kit.palette.accent
                            }
                        }
                        // Disabled, the button still says why on hover.
                        Item {
                            width: replace.implicitWidth
                            height: replace.implicitHeight
                            HoverHandler { id: replaceHover }
                            T.ToolTip.visible: replaceHover.hovered && managerEntry.modelData.replaceHelp !== ""
                            T.ToolTip.text: managerEntry.modelData.replaceHelp
                            PillButton {
                                id: replace
                                objectName: "replaceButton"
                                enabled: managerEntry.modelData.replaceEnabled
                                text: "Replace with Quillfen…"
                                Accessible.name: managerEntry.modelData.replaceLabel
                                onClicked: tab.runtimes.replace(managerEntry.modelData.key)
                            }
                        }
                    }
                }
            }
            Column {
                id: homebrew
                objectName: "homebrew"
                visible: tab.brew.rows.length > 0
                width: parent.width
                FoldState {
                    id: fold
                    key: "runtimesFold.homebrew"
                    defaultOpen: tab.brew.openByDefault
                }
                Item {
                    objectName: "homebrewFold"
                    width: parent.width
                    height: foldRow.implicitHeight + 16
                    Accessible.role: Accessible.Button
                    Accessible.name: "Installed with Homebrew, " + tab.brew.summary
                    Accessible.description: fold.isOpen ? "Hides the list" : "Shows the list"
                    Row {
                        id: foldRow
                        y: 8
                        spacing: 8
                        FoldChevron {
                            anchors.verticalCenter: parent.verticalCenter
                            isOpen: fold.isOpen
                            duration: fold.duration
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: "Installed with Homebrew"
                                textFormat: Text.PlainText
                                font: Kit.semibold13
                                color: Kit.palette.ink
                            }
                            Text {
                                objectName: "homebrewSummary"
                                visible: !fold.isOpen
                                text: tab.brew.summary
                                textFormat: Text.PlainText
                                font: Kit.regular12
                                color: Kit.palette.muted
                            }
                        }
                    }
                    TapHandler { onTapped: fold.change(!fold.isOpen) }
                }
                Repeater {
                    model: fold.isOpen ? tab.brew.rows : []
                    delegate: Column {
                        id: brewEntry
                        required property var modelData
                        property bool confirming: false
                        width: homebrew.width
                        spacing: 4
                        RowDivider {}
                        SettingRow {
                            objectName: "brewRow-" + brewEntry.modelData.formula
                            title: brewEntry.modelData.formula
                            subtitle: brewEntry.modelData.subtitle
                            leading: IconTile {
                                size: 36
                                IconTileSymbol {
                                    size: 36
                                    name: brewEntry.modelData.symbol
                                    color: brewEntry.modelData.tint ?? Kit.palette.accent
                                }
                            }
                            Row {
                                spacing: 8
                                Spinner {
                                    objectName: "brewSpinner"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: brewEntry.modelData.spinner !== ""
                                    Accessible.name: brewEntry.modelData.spinner
                                }
                                PillButton {
                                    objectName: "removeBrew"
                                    visible: brewEntry.modelData.removable
                                    enabled: !brewEntry.modelData.working
                                    text: "Remove with Homebrew…"
                                    Accessible.name: brewEntry.modelData.removeLabel
                                    onClicked: brewEntry.confirming = true
                                }
                            }
                        }
                        ErrorNote {
                            visible: brewEntry.modelData.unknown !== ""
                            text: brewEntry.modelData.unknown
                            symbol: "questionmark.circle.fill"
                            color: tab.systemOrange
                        }
                        FailureNote {
                            visible: brewEntry.modelData.error !== ""
                            title: brewEntry.modelData.failureTitle
                            detail: brewEntry.modelData.error
                            collapsed: true
                            canRetry: true
                            onRetry: tab.runtimes.removeBrew(brewEntry.modelData.formula)
                        }
                        RemoveConfirmation {
                            open: brewEntry.confirming
                            title: brewEntry.modelData.confirmTitle
                            message: brewEntry.modelData.confirmMessage
                            onRemove: tab.runtimes.removeBrew(brewEntry.modelData.formula)
                            onClosed: brewEntry.confirming = false
                        }
                    }
                }
            }
        }
    }
}

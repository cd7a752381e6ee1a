pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// The Colors tab: the scheme gallery with its switch, filter, search and fold, then the
// card of colours beyond the prompt. What it keeps for itself (search, filter, the
// "Every color" fold) starts afresh each time the tab is shown; the gallery's fold is
// kept in the defaults.
Column {
    id: tab
    required property ColorsController colors
    required property LookController look
    property string query: ""
    property string filter: "all"
    property bool everyColor: false
    property real gridWidth: 0
    readonly property var gallery: Follow.follow([tab.look.revision],
                                                 tab.colors.gallery(tab.query, tab.filter, tab.gridWidth, schemesFold.isOpen))
    spacing: 20

    // Off screen, the live preview goes back to the look's own colours.
    Component.onDestruction: colors.clearPreview()

    FoldState {
        id: schemesFold
        key: "colorsFold.schemes"
        defaultOpen: false
    }

    Card {
        objectName: "schemeCard"
        width: tab.width
        Column {
            width: parent.width
            spacing: 14

            Item {
                width: parent.width
                height: Math.max(schemeHeader.implicitHeight, useSwitch.implicitHeight)
                CardHeader {
                    id: schemeHeader
                    width: parent.width - useSwitch.implicitWidth - 12
                    eyebrow: "Colors"
                    title: "Pick a scheme"
                    subtitle: "For the terminal and everything programs print. A part of the prompt in “Red” follows this red."
                }
                MenuSwitch {
                    id: useSwitch
                    objectName: "useColors"
                    anchors.right: parent.right
                    caption: "Use in my terminals"
                    title: "Use these colors in my terminals"
                    isOn: tab.colors.colorsInUse
                    onEdited: turnedOn => tab.colors.setColorsInUse(turnedOn)
                }
            }

            Item {
                width: parent.width
                height: Math.max(filterBar.height, search.implicitHeight, foldButton.implicitHeight)
                Row {
                    id: tools
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle {
                        id: filterBar
                        objectName: "schemeFilter"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 190
                        height: 24
                        radius: 6
                        color: Kit.palette.surfaceSoft
                        border.color: Kit.palette.edge
                        Accessible.role: Accessible.PageTabList
                        Accessible.name: "Show"
                        Row {
                            anchors.fill: parent
                            anchors.margins: 2
                            Repeater {
                                model: ["all", "dark", "light"]
                                delegate: Rectangle {
                                    id: segment
                                    required property string modelData
                                    readonly property bool checked: tab.filter === modelData
                                    objectName: "filter-" + modelData
                                    width: (filterBar.width - 4) / 3
                                    height: filterBar.height - 4
                                    radius: 5
                                    color: checked ? Kit.palette.surface : "transparent"
                                    Accessible.role: Accessible.PageTab
                                    Accessible.name: label.text
                                    Accessible.selected: checked
                                    Text {
                                        id: label
                                        anchors.centerIn: parent
                                        text: segment.modelData.charAt(0).toUpperCase() + segment.modelData.slice(1)
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                        color: segment.checked ? Kit.palette.ink : Kit.palette.muted
                                    }
                                    TapHandler { onTapped: tab.filter = segment.modelData }
                                }
                            }
                        }
                    }
                    RoundedField {
                        id: search
                        objectName: "schemeSearch"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(260, Math.max(80, tab.width - 40 - 190 - 20 - foldButton.implicitWidth - 20))
                        placeholderText: tab.colors.searchPrompt
                        Accessible.name: placeholderText
                        text: tab.query
                        onTextEdited: tab.query = text
                    }
                }
                LinkButton {
                    id: foldButton
                    objectName: "schemeFold"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tab.gallery.canFold
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    text: tab.gallery.foldText
                    onClicked: schemesFold.change(tab.gallery.folded)
                }
            }

            Column {
                id: grid
                objectName: "schemeGallery"
                width: parent.width
                spacing: 14
                onWidthChanged: tab.gridWidth = width
                Component.onCompleted: tab.gridWidth = width
                readonly property real cellWidth: (width - (tab.gallery.columns - 1) * 14) / tab.gallery.columns
                // By count, so the tiles stay while their contents change and the
                // pointer resting on one is not taken for a new arrival.
                Repeater {
                    model: tab.gallery.rows.length
                    delegate: Row {
                        id: galleryRow
                        required property int index
                        readonly property var cells: tab.gallery.rows[index] ?? []
                        spacing: 14
                        Repeater {
                            model: tab.gallery.columns
                            delegate: Item {
                                id: cell
                                required property int index
                                readonly property var modelData: galleryRow.cells[index] ?? ({})
                                width: grid.cellWidth
                                height: tileView.visible ? tileView.implicitHeight : 1
                                PickTile {
                                    id: tileView
                                    objectName: "scheme-" + (cell.modelData.id ?? "")
                                    visible: cell.modelData.id !== undefined
                                    width: parent.width
                                    title: cell.modelData.title ?? ""
                                    symbol: cell.modelData.symbol ?? ""
                                    spokenTitle: cell.modelData.spokenTitle ?? ""
                                    isSelected: cell.modelData.isSelected ?? false
                                    Accessible.description: cell.modelData.help ?? ""
                                    T.ToolTip.visible: hovering && (cell.modelData.help ?? "") !== ""
                                    T.ToolTip.delay: 600
                                    T.ToolTip.text: cell.modelData.help ?? ""
                                    onHoveringChanged: {
                                        if ((cell.modelData.preset ?? "") !== "")
                                            tab.colors.hover(cell.modelData.id, hovering);
                                    }
                                    onClicked: tab.colors.pick(cell.modelData.id)
                                    SchemeSwatch {
                                        width: tileView.width
                                        radius: tileView.cornerRadius
                                        colors: cell.modelData
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Note {
                objectName: "noSchemeNote"
                visible: tab.gallery.noMatch !== ""
                text: tab.gallery.noMatch
            }
            Note {
                objectName: "colorsOffNote"
                visible: !tab.colors.colorsInUse
                text: "Off: each terminal keeps its own colors, so the prompt may look different there. Picking a scheme turns this on."
            }
            FailureNote {
                objectName: "colorFailure"
                width: parent.width
                visible: tab.colors.colorError !== ""
                title: "Couldn't apply the colors"
                detail: tab.colors.colorError
            }
        }
    }

    BeyondPromptCard {
        width: tab.width
        colors: tab.colors
        look: tab.look
        everyColor: tab.everyColor
        onToggleEveryColor: tab.everyColor = !tab.everyColor
    }
}

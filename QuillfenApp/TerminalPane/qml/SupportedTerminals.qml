pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// The fold of every supported terminal: a tile each with its icon or initials badge and
// a green check when it is installed; resting on a tile shows how the cursor is found.
Column {
    id: fold
    required property TerminalPaneController terminal
    spacing: 12
    topPadding: 8

    FoldState {
        id: state
        key: "appsFold.supported"
        // Open while no terminal app is listed above.
        defaultOpen: fold.terminal.appRows.length === 0
    }
    readonly property bool open: state.isOpen

    Item {
        id: header
        objectName: "supportedHeader"
        width: fold.width
        height: titles.height
        Accessible.role: Accessible.Button
        Accessible.name: "Every supported terminal, " + fold.terminal.catalog.length + " apps"
        Accessible.description: fold.open ? "Hides the list" : "Shows the list"
        FoldChevron {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            isOpen: fold.open
            duration: state.duration
        }
        TitleStack {
            id: titles
            objectName: "supportedTitle"
            x: chevron.width + 8
            width: parent.width - x
            title: fold.terminal.catalogTitle
            subtitle: fold.open ? "" : fold.terminal.catalogSummary
            font: Kit.semibold13
        }
        TapHandler { onTapped: state.change(!fold.open) }
    }
    Column {
        objectName: "supportedList"
        visible: fold.open
        x: 24
        width: fold.width - 24
        spacing: 12
        Note {
            objectName: "accessNote"
            text: fold.terminal.catalogAccessNote
        }
        Grid {
            id: grid
            readonly property int count: Math.max(1, Math.floor((width + 12) / (170 + 12)))
            readonly property real cell: (width - (count - 1) * 12) / count
            width: parent.width
            columns: count
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: fold.terminal.catalog
                delegate: Item {
                    id: tile
                    required property var modelData
                    objectName: "tile-" + modelData.name
                    width: grid.cell
                    height: 28
                    property bool showing: false
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.name + (modelData.installed ? ", On this computer" : "")
                    Accessible.description: modelData.helpText

                    HoverHandler {
                        id: hover
                        onHoveredChanged: {
                            if (hovered) {
                                wait.restart();
                            } else {
                                wait.stop();
                                tile.showing = false;
                            }
                        }
                    }
                    Timer {
                        id: wait
                        interval: 350
                        onTriggered: tile.showing = hover.hovered
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Rectangle {
                            objectName: "badge"
                            width: 28
                            height: 28
                            radius: 7
                            visible: !icon.visible
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.hsva(tile.modelData.hue / 360, 0.5, 0.62 * 1.1, 1) }
                                GradientStop { position: 1; color: Qt.hsva(tile.modelData.hue / 360, 0.5, 0.62, 1) }
                            }
                            Text {
                                anchors.centerIn: parent
                                text: tile.modelData.initials
                                color: "white"
                                font.pixelSize: 12
                                font.bold: true
                            }
                        }
                        Image {
                            id: icon
                            objectName: "tileIcon"
                            width: 28
                            height: 28
                            visible: status === Image.Ready
                            source: tile.modelData.icon.startsWith("/") ? "file://" + tile.modelData.icon : ""
                            sourceSize.width: 56
                            sourceSize.height: 56
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tile.modelData.name
                            font: Kit.medium13
                            color: Kit.palette.ink
                        }
                        Rectangle {
                            objectName: "installedCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.modelData.installed
                            width: 13
                            height: 13
                            radius: 6.5
                            color: Kit.palette.dark ? "#30D158" : "#34C759"
                            Accessible.name: "On this computer"
                            Symbol {
                                anchors.centerIn: parent
                                name: "checkmark"
                                width: 9
                                height: 9
                                pointSize: 9
                                color: "white"
                            }
                        }
                    }
                    T.Popup {
                        objectName: "terminalCard"
                        y: tile.height + 4
                        width: 280
                        // A template pop-up has no size of its own: without it the
                        // background is empty and the text spills over the tiles.
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        padding: 14
                        visible: tile.showing
                        // Only a press outside closes it: a pop-up closing on Escape
                        // takes the window's shortcuts (Ctrl+1…4) while it is up.
                        closePolicy: T.Popup.CloseOnPressOutside
                        onClosed: tile.showing = false
                        background: Surface {
                            objectName: "terminalCardBackground"
                            cornerRadius: 12
                        }
                        contentItem: Column {
                            objectName: "terminalCardContent"
                            spacing: 6
                            Row {
                                spacing: 6
                                Text {
                                    text: tile.modelData.name
                                    font: Kit.semibold13
                                    color: Kit.palette.ink
                                }
                                Text {
                                    text: tile.modelData.installed ? "On this computer" : "Not installed"
                                    font: Kit.regular12
                                    color: Kit.palette.muted
                                }
                            }
                            Text {
                                width: 252
                                visible: tile.modelData.note !== ""
                                text: tile.modelData.note
                                wrapMode: Text.Wrap
                                font: Kit.regular12
                                color: Kit.palette.ink
                            }
                            Text {
                                width: 252
                                visible: tile.modelData.caretNote !== ""
                                text: tile.modelData.caretNote
                                wrapMode: Text.Wrap
                                font: Kit.regular12
                                color: Kit.palette.muted
                            }
                        }
                    }
                }
            }
        }
    }
}

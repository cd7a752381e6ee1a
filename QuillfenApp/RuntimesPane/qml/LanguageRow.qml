import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)

// One runtime in the languages list: its tile, name and summary, and one trailing mark
// (progress, failure, home pin, or the count of versions).
Item {
    id: row
    required property var entry
    property bool selected: false
    readonly property bool hovered: hover.hovered
    signal clicked()
    readonly property color systemRed: Kit.palette.dark ? "#FF453A" : "#FF3B30"
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    objectName: "languageRow-" + entry.tool
    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 10
    Accessible.role: Accessible.Button
    Accessible.name: entry.label
    Accessible.selected: selected

    HoverHandler { id: hover }
    TapHandler { onTapped: row.clicked() }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: row.selected ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.16)
                            : row.hovered ? Kit.palette.surfaceSoft : "transparent"
        border.width: 1
        border.color: row.selected ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.35)
                                   : "transparent"
        Behavior on color {
            enabled: Kit.durations[Kit.Feedback] > 0
            ColorAnimation { duration: Kit.durations[Kit.Feedback] }
        }
    }

    Item {
        anchors.fill: parent
        Row {
            id: content
            x: 8
            y: 5
            width: row.width - 16
            spacing: 10
            IconTile {
                id: tile
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                IconTileSymbol {
                    size: 28
                    name: row.entry.symbol
                    color: row.entry.tint
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - tile.width - accessory.width - 20
                spacing: 1
                Text {
                    text: row.entry.name
                    textFormat: Text.PlainText
                    font: row.selected ? Kit.semibold13 : Kit.medium13
                    color: Kit.palette.ink
                }
                Text {
                    objectName: "languageSummary"
                    width: parent.width
                    text: row.entry.summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Kit.regular12
                    color: Kit.palette.muted
                }
            }
            Item {
                id: accessory
                objectName: "accessory-" + row.entry.accessory
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(mark.implicitWidth, 4)
                height: mark.implicitHeight
                property string help: row.entry.accessory === "failed" ? "The last attempt failed"
                    : row.entry.accessory === "pinMissing" ? "Your home folder asks for a version that is not installed"
                    : row.entry.accessory === "count" ? row.entry.countHelp : ""
                Loader {
                    id: mark
                    sourceComponent: row.entry.accessory === "progress" ? ring
                        : row.entry.accessory === "failed" ? failed
                        : row.entry.accessory === "pinMissing" ? pin
                        : row.entry.accessory === "count" ? count : null
                }
                HoverHandler { id: markHover }
                T.ToolTip.visible: markHover.hovered && help !== ""
                T.ToolTip.text: help
            }
        }
    }

    Component {
        id: ring
        ProgressRing {
            objectName: "installRing"
            width: 16
            height: 16
            implicitWidth: 16
            implicitHeight: 16
            fraction: row.entry.fraction
            track: Kit.palette.surfaceSoft
            color: Kit.palette.accent
        }
    }
    Component {
        id: failed
        Symbol { name: "exclamationmark.triangle.fill"; pointSize: 11; color: row.systemRed }
    }
    Component {
        id: pin
        Symbol { name: "questionmark.circle.fill"; pointSize: 12; color: row.systemOrange }
    }
    Component {
        id: count
        Rectangle {
            implicitWidth: countText.implicitWidth + 12
            implicitHeight: countText.implicitHeight + 2
            radius: height / 2
            color: Kit.palette.surfaceSoft
            Text {
                id: countText
                objectName: "countBadge"
                anchors.centerIn: parent
                text: row.entry.count
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Kit.palette.muted
            }
        }
    }
}

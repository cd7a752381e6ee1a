import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// One status tile of the panel's overview: its symbol, an optional accessory, a title and
// a value.
Surface {
    id: tile
    property string title
    property string value
    property color valueColor: Kit.palette.muted
    property string symbol
    property color symbolColor
    property string help
    // Beside the symbol: a button when it has a text, a switch when it has a title.
    property string buttonText
    property string switchTitle
    property bool switchOn
    signal buttonClicked()
    signal switchEdited(bool turnedOn)

    height: column.implicitHeight + 24
    cornerRadius: 14
    edge: "transparent"
    shadow: false
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ": " + value
    T.ToolTip.visible: hover.hovered && help !== ""
    T.ToolTip.text: help
    HoverHandler { id: hover }

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        Item {
            width: parent.width
            height: 28
            IconTile {
                size: 28
                IconTileSymbol { name: tile.symbol; color: tile.symbolColor; size: 28 }
            }
            PillButton {
                objectName: "tileButton"
                visible: tile.buttonText !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: PillButton.Kind.Prominent
                text: tile.buttonText
                topPadding: 3; bottomPadding: 3; leftPadding: 10; rightPadding: 10
                onClicked: tile.buttonClicked()
            }
            SwitchControl {
                objectName: "tileSwitch"
                visible: tile.switchTitle !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: tile.switchTitle
                isOn: tile.switchOn
                onEdited: (turnedOn) => tile.switchEdited(turnedOn)
            }
        }
        TitleStack {
            width: parent.width
            title: tile.title
            subtitle: tile.value
            font: Kit.semibold13
            spacing: 1
            oneLine: true
            minimumScale: 0.85
            subtitleColor: tile.valueColor
        }
    }
}

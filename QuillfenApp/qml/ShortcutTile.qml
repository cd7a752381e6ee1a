import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A way into one section of the settings window.
T.Button {
    id: tile
    property string section
    property string title
    property string symbol
    property color tint

    hoverEnabled: true
    implicitHeight: implicitContentHeight + 20
    T.ToolTip.visible: hovered
    T.ToolTip.delay: 600
    T.ToolTip.text: "Open " + title + " in Settings"
    Accessible.name: title

    background: Surface {
        cornerRadius: 14
        shadow: false
        edge: tile.hovered ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.45) : Kit.palette.edge
    }
    contentItem: Column {
        spacing: 8
        topPadding: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36; height: 36; radius: 18
            color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.16)
            Symbol { anchors.centerIn: parent; name: tile.symbol; color: tile.tint; pointSize: 17; weight: Font.DemiBold }
        }
        Text {
            width: tile.width - 8
            x: 4
            horizontalAlignment: Text.AlignHCenter
            text: tile.title
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Kit.palette.ink
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
        }
    }
}

import QtQuick
import Quillfen.Kit

// One key cap of a key hint.
Rectangle {
    property alias text: cap.text
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    width: Math.max(17, cap.implicitWidth + 8)
    height: 17
    radius: 4
    color: Kit.palette.secondaryFill
    border.width: 1
    border.color: Kit.palette.line
    Text {
        id: cap
        anchors.centerIn: parent
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Kit.palette.muted
    }
}

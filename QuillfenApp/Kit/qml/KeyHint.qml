import QtQuick
import Quillfen.Kit

// One key hint of a choice list's footer: a cap per key, then the caption.
Row {
    id: hint
    property list<string> keys
    property string text
    spacing: 3

    Repeater {
        model: hint.keys
        delegate: Rectangle {
            required property string modelData
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(17, cap.implicitWidth + 8)
            height: 17
            radius: 4
            color: Kit.palette.secondaryFill
            border.width: 1
            border.color: Kit.palette.line
            Text {
                id: cap
                anchors.centerIn: parent
                text: parent.modelData
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Kit.palette.muted
            }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 2
        text: hint.text
        font.pixelSize: 11
        color: Kit.palette.faint
    }
}

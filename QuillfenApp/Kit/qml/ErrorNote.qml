import QtQuick
import Quillfen.Kit

// A message after a symbol in a signal colour: plain (all of it in the colour) or boxed
// (ink text in a box tinted with the colour). The text can be selected.
Item {
    id: note
    property string text
    property string symbol
    property color color: "#FF3B30"
    property bool boxed: false

    readonly property real inset: boxed ? 12 : 0
    width: parent ? parent.width : implicitWidth
    implicitWidth: label.implicitWidth + 2 * inset
    implicitHeight: label.implicitHeight + 2 * inset

    Rectangle {
        objectName: "errorBox"
        anchors.fill: parent
        visible: note.boxed
        radius: 14
        color: Qt.rgba(note.color.r, note.color.g, note.color.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(note.color.r, note.color.g, note.color.b, 0.35)
    }

    Row {
        id: label
        x: note.inset
        y: note.inset
        width: note.width - 2 * note.inset
        spacing: 6
        Symbol {
            id: icon
            objectName: "errorSymbol"
            y: (message.font.pixelSize * 1.2 - height) / 2 + 1
            name: note.symbol
            color: note.color
            pointSize: 12
        }
        TextEdit {
            id: message
            objectName: "errorText"
            width: label.width - icon.width - label.spacing
            text: note.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 12
            font.weight: note.boxed ? Font.Medium : Font.Normal
            color: note.boxed ? Kit.palette.ink : note.color
            selectionColor: Kit.palette.accent
            selectedTextColor: Kit.palette.onAccent
        }
    }
}

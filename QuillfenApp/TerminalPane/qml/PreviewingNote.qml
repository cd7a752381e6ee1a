import QtQuick
import Quillfen.Kit

// Said in a terminal picture's title bar while another page previews a colour scheme:
// the eye, "Previewing", the scheme's name and how to keep it, on one line.
Row {
    id: note
    property string text
    property bool dark
    readonly property color ink: dark ? Qt.rgba(1, 1, 1, 0.62) : Qt.rgba(0, 0, 0, 0.55)
    spacing: 4
    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "eye"
        pointSize: 11
        width: 13
        height: 13
        weight: Font.Medium
        color: note.ink
    }
    Text {
        objectName: "previewingText"
        anchors.verticalCenter: parent.verticalCenter
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.family: Kit.regular12.family
        font.pixelSize: 11
        font.weight: Font.Medium
        color: note.ink
    }
}

import QtQuick
import Quillfen.Kit

// A small spinner beside a muted text, announced as one element.
Row {
    id: note
    property string text
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Spinner {
        objectName: "loadingSpinner"
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: note.text
        textFormat: Text.PlainText
        font: Kit.regular12
        color: Kit.palette.muted
        Accessible.ignored: true
    }
}

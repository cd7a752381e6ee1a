import QtQuick
import Quillfen.Kit

// One key hint of a choice list's footer: its key caps (KeyCap children, one per key),
// then the caption. The caps are written out rather than repeated from a list: a footer
// is made with every list, and a repeater costs more than the whole footer.
Row {
    id: hint
    property string text
    default property alias caps: keys.data
    spacing: 3

    Row {
        id: keys
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 2
        text: hint.text
        font.pixelSize: 11
        color: Kit.palette.faint
    }
}

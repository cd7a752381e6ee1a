import QtQuick
import Quillfen.Kit

// One key hint of a choice list's footer: its key caps (KeyCap children, one per key),
// then the caption. The caps are written out rather than repeated from a list: a footer
// is made with every list, and a repeater costs more than the whole footer.
Row {
    id: hint
    property string text
    default property alias caps: keys.data
    // The width the footer gives the caption (cut with an ellipsis); below 0, its own.
    property real captionWidth: -1
    // What the footer measures: the caps with the gaps beside them, and the caption.
    readonly property real keysWidth: keys.width + spacing + caption.leftPadding
    readonly property real fullCaptionWidth: caption.implicitWidth - caption.leftPadding
    spacing: 3

    Row {
        id: keys
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
    }
    Text {
        id: caption
        objectName: "caption"
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 2
        width: hint.captionWidth < 0 ? implicitWidth : hint.captionWidth + leftPadding
        elide: Text.ElideRight
        text: hint.text
        font.pixelSize: 11
        color: Kit.palette.faint
    }
}

import QtQuick
import Quillfen.Kit

// A card's heading: caption, bold title, and a wrapping subtitle when there is one.
Column {
    id: header
    property string eyebrow
    property string title
    property string subtitle
    spacing: 4
    width: parent ? parent.width : implicitWidth

    Eyebrow {
        objectName: "headerEyebrow"
        text: header.eyebrow
    }
    Text {
        objectName: "headerTitle"
        text: header.title
        font: Kit.bold20
        color: Kit.palette.ink
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "headerSubtitle"
        visible: header.subtitle.length > 0
        text: header.subtitle
        width: header.width
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Kit.palette.muted
    }
}

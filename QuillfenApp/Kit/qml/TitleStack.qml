import QtQuick
import Quillfen.Kit

// A title over a subtitle, inside rows and tiles. A one-line subtitle shrinks to
// minimumScale of its size before it is cut; otherwise it wraps.
Column {
    id: stack
    property string title
    property string subtitle
    property font font: Kit.medium13
    property bool oneLine: false
    property real minimumScale: 1
    property color subtitleColor: Kit.palette.muted
    property bool isHeader: false

    Text {
        objectName: "stackTitle"
        text: stack.title
        font: stack.font
        color: Kit.palette.ink
        width: Math.min(implicitWidth, stack.width)
        elide: Text.ElideRight
        Accessible.role: stack.isHeader ? Accessible.Heading : Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "stackSubtitle"
        visible: stack.subtitle.length > 0
        text: stack.subtitle
        width: stack.width
        font.family: Kit.regular12.family
        font.pixelSize: Kit.regular12.pixelSize
        color: stack.subtitleColor
        wrapMode: stack.oneLine ? Text.NoWrap : Text.Wrap
        maximumLineCount: stack.oneLine ? 1 : 1000000
        elide: stack.oneLine ? Text.ElideRight : Text.ElideNone
        fontSizeMode: stack.oneLine ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: Math.floor(Kit.regular12.pixelSize * stack.minimumScale)
    }
}

import QtQuick
import Quillfen.Kit

// A heading inside a sheet section.
Text {
    width: parent ? parent.width : implicitWidth
    topPadding: 4
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font: Kit.semibold13
    color: Kit.palette.ink
    Accessible.role: Accessible.Heading
    Accessible.name: text
}

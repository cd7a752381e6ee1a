import QtQuick
import Quillfen.Kit

// One outcome of a replacement: a symbol in its colour and the text, wrapped, never cut,
// selectable.
Row {
    id: line
    property string symbol
    property color color
    property string text

    width: parent ? parent.width : implicitWidth
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Symbol {
        id: icon
        objectName: "summarySymbol"
        y: 1
        name: line.symbol
        pointSize: 13
        color: line.color
    }
    TextEdit {
        objectName: "summaryText"
        width: line.width - icon.width - line.spacing
        text: line.text
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.pixelSize: 13
        color: Kit.palette.ink
        selectionColor: Kit.palette.accent
        selectedTextColor: Kit.palette.onAccent
    }
}

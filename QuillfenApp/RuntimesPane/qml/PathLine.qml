import QtQuick
import Quillfen.Kit

// A path (home as "~") after a muted symbol; the path can be selected.
Row {
    id: line
    property string path
    property string symbol

    width: parent ? parent.width : implicitWidth
    spacing: 6
    Symbol {
        id: icon
        y: 2
        name: line.symbol
        pointSize: 12
        color: Kit.palette.muted
    }
    TextEdit {
        objectName: "pathText"
        width: line.width - icon.width - line.spacing
        text: line.path
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: Kit.regular12
        color: Kit.palette.ink
    }
}

import QtQuick
import Quillfen.Kit

// One shell startup file and what happens to its lines: those turned off, and those
// left for the user to fix.
Column {
    id: view
    property var edit
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    objectName: "rcEdit-" + edit.file
    width: parent ? parent.width : implicitWidth
    spacing: 4
    TextEdit {
        objectName: "rcFile"
        width: view.width
        text: view.edit.file
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Kit.palette.ink
    }
    RcLines {
        objectName: "changedLines"
        visible: view.edit.changed.length > 0
        lines: view.edit.changed
        color: Kit.palette.muted
    }
    ErrorNote {
        objectName: "keptNote"
        visible: view.edit.kept.length > 0
        text: view.edit.keptNote
        symbol: "hand.raised.fill"
        color: view.systemOrange
    }
    RcLines {
        objectName: "keptLines"
        visible: view.edit.kept.length > 0
        lines: view.edit.kept
        color: view.systemOrange
    }
}

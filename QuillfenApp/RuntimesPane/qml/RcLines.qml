pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit

// Lines of a shell startup file, each after its number, in one colour.
Column {
    id: list
    property var lines: []
    property color color: Kit.palette.muted

    width: parent ? parent.width : implicitWidth
    spacing: 2
    Repeater {
        model: list.lines
        delegate: Row {
            id: line
            required property var modelData
            objectName: "rcLine-" + modelData.number
            width: list.width
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: "Line " + modelData.number + ", " + modelData.text
            Text {
                id: number
                width: Math.max(28, implicitWidth)
                horizontalAlignment: Text.AlignRight
                text: line.modelData.number
                font.family: "monospace"
                font.pixelSize: 11
                color: list.color
                Accessible.ignored: true
            }
            TextEdit {
                objectName: "rcText"
                width: line.width - number.width - line.spacing
                text: line.modelData.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                font.pixelSize: 11
                color: list.color
            }
        }
    }
}

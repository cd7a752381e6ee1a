pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// What happens to the replaced manager's global packages.
SheetSection {
    id: section
    required property ReplaceSheetController flow
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    objectName: "globalsSection"
    title: "Global packages"

    Note {
        padded: true
        text: "Reinstalled at the same versions."
    }
    Repeater {
        model: section.flow.globals
        delegate: Column {
            id: entry
            required property var modelData
            objectName: "globals-" + modelData.heading
            width: section.width
            spacing: 2
            Text {
                objectName: "globalsHeading"
                text: entry.modelData.heading
                textFormat: Text.PlainText
                font: Kit.semibold13
                color: Kit.palette.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "goesInto"
                visible: entry.modelData.goesInto !== ""
                text: entry.modelData.goesInto
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.muted
            }
            Repeater {
                model: entry.modelData.packages
                delegate: TextEdit {
                    required property string modelData
                    objectName: "packageLine"
                    width: entry.width
                    text: modelData
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: Kit.palette.ink
                }
            }
            Repeater {
                model: entry.modelData.skipped
                delegate: ErrorNote {
                    required property string modelData
                    objectName: "skippedNote"
                    width: entry.width
                    text: modelData
                    symbol: "link"
                    color: section.systemOrange
                }
            }
        }
    }
}

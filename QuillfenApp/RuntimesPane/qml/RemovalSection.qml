pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// Whether the replaced manager goes too, and what that takes away.
SheetSection {
    id: section
    required property ReplaceSheetController flow
    readonly property var removal: flow.removal
    readonly property color systemRed: Kit.palette.dark ? "#FF453A" : "#FF3B30"
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    objectName: "removalSection"
    title: removal.title

    CheckToggle {
        objectName: "alsoRemove"
        isOn: section.removal.alsoRemove
        Accessible.name: section.removal.toggle
        Accessible.description: section.removal.explanation
        onEdited: on => section.flow.setAlsoRemove(on)
        Text {
            text: section.removal.toggle
            textFormat: Text.PlainText
            font: Kit.medium13
            color: Kit.palette.ink
        }
    }
    Note {
        objectName: "removalExplanation"
        padded: true
        text: section.removal.explanation
    }
    Repeater {
        model: section.removal.foreign
        delegate: ErrorNote {
            required property string modelData
            objectName: "foreignNote"
            width: section.width
            text: modelData
            symbol: "exclamationmark.triangle.fill"
            color: section.systemRed
        }
    }
    Column {
        objectName: "trashBlock"
        visible: section.removal.trash
        width: section.width
        spacing: 4
        SubHeading { text: "Moved to the Trash" }
        Repeater {
            model: section.removal.folders
            delegate: PathLine {
                required property string modelData
                objectName: "trashFolder"
                width: section.width
                path: modelData
                symbol: "trash"
            }
        }
        Repeater {
            model: section.removal.unremovable
            delegate: ErrorNote {
                required property string modelData
                objectName: "unremovableNote"
                width: section.width
                text: modelData
                symbol: "lock.fill"
                color: section.systemOrange
            }
        }
    }
    Column {
        objectName: "brewBlock"
        visible: section.removal.brew !== ""
        width: section.width
        spacing: 4
        SubHeading { text: "Uninstalled with Homebrew" }
        TextEdit {
            objectName: "brewPackages"
            width: section.width
            text: section.removal.brew
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Kit.regular12
            color: Kit.palette.ink
        }
        Note {
            padded: true
            text: "Homebrew deletes these; they don't go to the Trash."
        }
    }
}

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The colour of each command-line role, in role order: the scheme's own, else the
// default, else (for roles without a default) "As it is". Stacked, or two columns that
// the roles fill row by row.
Grid {
    id: grid
    required property LookController look
    property bool twoColumns: false

    columns: twoColumns ? 2 : 1
    columnSpacing: 24
    rowSpacing: 0
    readonly property real columnWidth: twoColumns ? Math.max(10, (width - columnSpacing) / 2) : width

    ColorMenusModel {
        id: colors
        look: grid.look
    }
    // Rows made once per role: an edit changes the scheme, not the rows, so a picker
    // stays open while it is dragged.
    Repeater {
        model: colors.syntaxRows.length
        SettingRow {
            id: row
            required property int index
            readonly property var modelData: colors.syntaxRows[index] ?? ({title: "", value: "standard", standardTitle: ""})
            objectName: "syntaxRow"
            width: grid.columnWidth
            title: modelData.title
            PaletteColorControl {
                objectName: "syntaxColor"
                title: row.modelData.title
                value: row.modelData.value
                standardTitle: row.modelData.standardTitle
                look: grid.look
                onEdited: newValue => colors.setSyntaxColor(row.index, newValue)
            }
        }
    }
}

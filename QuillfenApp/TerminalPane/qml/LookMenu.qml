import QtQuick
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The one pop-over editor of the Terminal section: the editor for `target`, in the frame
// every editor shares (420 points wide, the height following the rows). A target whose
// part is gone shows the empty frame.
Item {
    id: menu
    objectName: "lookMenu"
    required property LookController look
    required property var target
    readonly property var choice: look.menuFor(target)
    readonly property string editor: choice.editor ?? ""

    width: 420
    implicitWidth: 420
    height: rows.implicitHeight + 16
    implicitHeight: height

    Column {
        id: rows
        x: 16
        y: 8
        width: menu.width - 32
        spacing: 0
        Loader {
            id: editorLoader
            objectName: "lookMenuEditor"
            width: rows.width
            sourceComponent: menu.editor === "symbol" ? symbolMenu
                           : menu.editor === "part" ? partMenu
                           : menu.editor === "titlePart" ? titlePartMenu
                           : menu.editor === "titleBar" ? titleBarMenu
                           : menu.editor === "command" ? commandMenu
                           : menu.editor === "lists" ? listsMenu
                           : menu.editor === "window" ? windowMenu : null
        }
    }

    Component { id: symbolMenu; SymbolMenu { width: rows.width; look: menu.look } }
    Component { id: partMenu; PartMenu { width: rows.width; look: menu.look; partId: menu.choice.id } }
    Component { id: titlePartMenu; TitlePartMenu { width: rows.width; look: menu.look; partId: menu.choice.id } }
    Component { id: titleBarMenu; TitleBarMenu { width: rows.width; look: menu.look } }
    Component { id: commandMenu; CommandMenu { width: rows.width; look: menu.look } }
    Component { id: listsMenu; ListsMenu { width: rows.width; look: menu.look } }
    Component { id: windowMenu; WindowMenu { width: rows.width; look: menu.look } }
}

pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The lines of the shell startup files that the replacement turns off, as previewed
// when the sheet opened.
SheetSection {
    id: section
    required property ReplaceSheetController flow
    readonly property var lines: flow.shellLines

    objectName: "shellLinesSection"
    title: "Shell startup lines"

    Note {
        objectName: "shellNote"
        visible: section.lines.state === "installer" || section.lines.state === "loaded"
        padded: true
        text: section.lines.note ?? ""
    }
    LoadingNote {
        objectName: "shellLoading"
        visible: section.lines.state === "loading"
        text: "Reading your shell startup files…"
    }
    FailureNote {
        objectName: "shellFailure"
        visible: section.lines.state === "failed"
        title: "Couldn't read your shell startup files"
        detail: section.lines.failure ?? ""
    }
    Repeater {
        model: section.lines.state === "loaded" ? section.lines.edits : []
        delegate: RcEditView {
            required property var modelData
            width: section.width
            edit: modelData
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A one-line field in the monospaced font, exactly textWidth wide inside its frame, with
// the title as placeholder. Every keystroke goes to edited(); nothing is validated.
FieldChrome {
    id: box
    property string title
    property string text
    property real textWidth: 120
    signal edited(string newText)

    focused: input.activeFocus
    verticalPadding: 4
    Accessible.name: title

    T.TextField {
        id: input
        objectName: "textBoxInput"
        width: box.textWidth
        padding: 0
        implicitHeight: contentHeight
        text: box.text
        placeholderText: box.title
        font.family: "monospace"
        font.pixelSize: 12
        color: Kit.palette.ink
        selectionColor: Kit.palette.accent
        selectedTextColor: Kit.palette.onAccent
        Accessible.name: box.title
        onTextEdited: box.edited(text)

        Text {
            objectName: "textBoxPlaceholder"
            anchors.fill: parent
            visible: input.length === 0 && input.preeditText === ""
            text: input.placeholderText
            textFormat: Text.PlainText
            font: input.font
            color: Kit.palette.faint
            elide: Text.ElideRight
        }
    }
}

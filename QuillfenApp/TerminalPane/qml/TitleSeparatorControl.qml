import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The text between the title's parts: a preset from the menu, or any text typed in the
// box beside it. Both edit the same field, so each shows what the other chose.
Row {
    id: control
    required property LookController look
    spacing: 6

    TitleTabController {
        id: titles
        look: control.look
    }
    ChoiceMenu {
        objectName: "separatorMenu"
        anchors.verticalCenter: parent.verticalCenter
        width: 180
        title: "Between parts"
        selection: titles.separator
        choices: titles.separatorChoices
        onSelect: value => titles.chooseSeparator(value)
    }
    TextBox {
        objectName: "separatorBox"
        anchors.verticalCenter: parent.verticalCenter
        title: "Any"
        textWidth: 64
        text: titles.separator
        onEdited: newText => titles.typeSeparator(newText)
    }
}

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The look menu of the tab title as a whole: whether it is set, the text between its
// parts, and a new part of one's own words.
Column {
    id: menu
    required property LookController look
    spacing: 0

    TitleTabController {
        id: titles
        look: menu.look
    }
    MenuHeader {
        objectName: "titleBarHeader"
        width: menu.width
        title: "Tab title"
        subtitle: "Not inside tmux or screen."
        MenuSwitch {
            objectName: "titleBarSwitch"
            caption: "Set it"
            title: "Set the tab title"
            isOn: titles.isOn
            onEdited: turnedOn => titles.setOn(turnedOn)
        }
    }
    RowDivider {}
    SettingRow {
        width: menu.width
        title: "Between parts"
        TitleSeparatorControl {
            look: menu.look
        }
    }
    SettingRow {
        width: menu.width
        title: "Text of your own"
        subtitle: "Click a part of the title to change it."
        PillButton {
            objectName: "titleBarAddText"
            text: "Add Text"
            kind: PillButton.Kind.Secondary
            onClicked: titles.addTextFromTitleBar()
        }
    }
    Note {
        objectName: "titleBarOffNote"
        visible: !titles.isOn
        width: menu.width
        padded: true
        text: "Off: the terminal names its tabs itself."
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// The look menu of one tab-title part: shown or not, its words (a text part), its place
// among the shown parts, its icon, and what its kind adds. Every read finds the part
// anew by its id; a part that is gone draws nothing.
Column {
    id: partMenu
    required property LookController look
    required property string partId
    // The icon picker's pop-over is open.
    property bool picking: false
    // Read again once the controller has the look: a menu made while its chip is made
    // can read the part before the controller is given the look.
    readonly property var part: Follow.follow([partMenu.look.revision, titles.look], titles.part(partMenu.partId))
    readonly property var rows: part.rows ?? []
    spacing: 0

    TitleTabController {
        id: titles
        look: partMenu.look
    }
    MenuHeader {
        objectName: "titlePartHeader"
        visible: partMenu.part.exists
        width: partMenu.width
        title: partMenu.part.title ?? ""
        subtitle: partMenu.part.subtitle ?? ""
        MenuSwitch {
            objectName: "titlePartShow"
            caption: "Show"
            title: partMenu.part.switchTitle ?? ""
            isOn: partMenu.part.isOn ?? false
            onEdited: turnedOn => titles.setPartOn(partMenu.partId, turnedOn)
        }
    }
    RowDivider {
        visible: partMenu.part.exists
    }
    SettingRow {
        objectName: "titlePartSetTitle"
        visible: partMenu.rows.includes("setTitle")
        width: partMenu.width
        title: "Set the tab title"
        subtitle: "Off: the terminal names its tabs itself."
        SwitchControl {
            objectName: "titlePartTitleSwitch"
            title: "Set the tab title"
            isOn: titles.isOn
            onEdited: turnedOn => titles.setOn(turnedOn)
        }
    }
    SettingRow {
        objectName: "titlePartTextRow"
        visible: partMenu.rows.includes("text")
        width: partMenu.width
        title: "Text"
        TextBox {
            objectName: "titlePartText"
            title: "Text"
            textWidth: 220
            text: partMenu.part.text ?? ""
            onEdited: newText => titles.setPartText(partMenu.partId, newText)
        }
    }
    SettingRow {
        objectName: "titlePartWhere"
        visible: partMenu.rows.includes("where")
        width: partMenu.width
        title: "Where"
        Row {
            spacing: 6
            TitleMoveButton {
                objectName: "titlePartEarlier"
                move: partMenu.part.earlier ?? ({})
                onClicked: titles.move(partMenu.partId, true)
            }
            TitleMoveButton {
                objectName: "titlePartLater"
                move: partMenu.part.later ?? ({})
                onClicked: titles.move(partMenu.partId, false)
            }
        }
    }
    SettingRow {
        objectName: "titlePartIconRow"
        visible: partMenu.rows.includes("icon")
        width: partMenu.width
        title: "Icon"
        subtitle: "Before it, with a space between."
        Row {
            spacing: 6
            PillButton {
                objectName: "titlePartIcon"
                anchors.verticalCenter: parent.verticalCenter
                kind: PillButton.Kind.Secondary
                text: partMenu.part.iconLabel ?? "None"
                hoverEnabled: true
                T.ToolTip.visible: hovered
                T.ToolTip.delay: 600
                T.ToolTip.text: "Choose the icon"
                onClicked: partMenu.picking = true
                MenuPopover {
                    isOpen: partMenu.picking
                    onClose: partMenu.picking = false
                    // Made by the pop-over, away from this file: it is handed what it
                    // shows, and the part is bound once the picker exists.
                    menu: Component {
                        TitleIconPicker {}
                    }
                    menuProperties: ({look: partMenu.look, partId: partMenu.partId})
                    onMenuMade: item => (item as TitleIconPicker).partId = Qt.binding(() => partMenu.partId)
                }
            }
            CircleIconButton {
                objectName: "titlePartClearIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: partMenu.part.showsClearIcon ?? false
                symbol: "xmark"
                size: 10
                hoverEnabled: true
                Accessible.name: "Remove the icon"
                T.ToolTip.visible: hovered
                T.ToolTip.delay: 600
                T.ToolTip.text: "No icon"
                onClicked: titles.setPartIcon(partMenu.partId, "")
            }
        }
    }
    SettingRow {
        objectName: "titlePartFolders"
        visible: partMenu.rows.includes("folders")
        width: partMenu.width
        title: "Folders shown"
        subtitle: "The last ones of the path; 0 shows all of it."
        NumberField {
            objectName: "titlePartFolderCount"
            title: "Folders shown"
            value: titles.folders
            lowerBound: 0
            upperBound: 20
            onEdited: newValue => titles.setFolders(partMenu.partId, newValue)
        }
    }
    Note {
        objectName: "titlePartCommandNote"
        visible: partMenu.rows.includes("commandNote")
        width: partMenu.width
        padded: true
        text: "Shows only while a command runs, and only in zsh: bash shows no command."
    }
    SettingRow {
        objectName: "titlePartRemoveRow"
        visible: partMenu.rows.includes("remove")
        width: partMenu.width
        title: "Remove this text"
        PillButton {
            objectName: "titlePartRemove"
            kind: PillButton.Kind.Secondary
            text: "Remove"
            onClicked: titles.remove(partMenu.partId)
        }
    }
}

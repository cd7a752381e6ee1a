import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The look menu of the prompt symbol: the symbol in its tile with "Change…" opening the
// symbol picker, the note while it needs a Nerd Font, its two colours and its weight.
Column {
    id: symbolMenu
    required property LookController look
    readonly property var headerData: logic.header
    readonly property var tileData: logic.tile
    // Whether the picker is open; each menu starts with it closed.
    property bool picking: false

    spacing: 0

    SymbolMenuModel {
        id: logic
        look: symbolMenu.look
    }

    MenuHeader {
        objectName: "symbolHeader"
        width: symbolMenu.width
        title: symbolMenu.headerData.title ?? ""
        subtitle: symbolMenu.headerData.subtitle ?? ""
    }
    RowDivider {}
    SettingRow {
        title: "Symbol"
        Row {
            spacing: 10
            IconTile {
                objectName: "symbolTile"
                anchors.verticalCenter: parent.verticalCenter
                size: 36
                cornerRadius: 10
                widen: (symbolMenu.tileData.widen ?? 0) / 2
                Accessible.role: Accessible.StaticText
                Accessible.name: symbolMenu.tileData.accessibleLabel ?? ""
                Text {
                    objectName: "symbolTileText"
                    text: symbolMenu.tileData.text ?? " "
                    maximumLineCount: 1
                    font.family: (symbolMenu.tileData.family ?? "").length > 0 ? symbolMenu.tileData.family : "monospace"
                    font.pixelSize: 17
                    font.bold: symbolMenu.tileData.bold ?? false
                    color: Kit.palette.ink
                }
            }
            PillButton {
                id: change
                objectName: "changeSymbol"
                anchors.verticalCenter: parent.verticalCenter
                kind: PillButton.Kind.Secondary
                text: "Change\u2026"
                onClicked: symbolMenu.picking = true
                MenuPopover {
                    objectName: "symbolPickerPopover"
                    isOpen: symbolMenu.picking
                    padding: 0
                    menu: Component { SymbolPicker { } }
                    menuProperties: ({look: symbolMenu.look})
                    onClose: symbolMenu.picking = false
                }
            }
        }
    }
    Note {
        objectName: "symbolNerdNote"
        visible: text.length > 0
        padded: true
        text: logic.nerdNote
    }
    SettingRow {
        title: "Color"
        PaletteColorControl {
            objectName: "symbolColor"
            title: "Color"
            standardTitle: logic.standardColorTitle
            value: logic.color
            look: symbolMenu.look
            onEdited: newValue => logic.setColor(newValue)
        }
    }
    SettingRow {
        title: "After a command that failed"
        PaletteColorControl {
            objectName: "symbolErrorColor"
            title: "After a command that failed"
            standardTitle: logic.standardColorTitle
            value: logic.errorColor
            look: symbolMenu.look
            onEdited: newValue => logic.setErrorColor(newValue)
        }
    }
    SettingRow {
        title: "Bold"
        SwitchControl {
            objectName: "symbolBold"
            title: "Bold"
            isOn: logic.bold
            onEdited: turnedOn => logic.setBold(turnedOn)
        }
    }
}

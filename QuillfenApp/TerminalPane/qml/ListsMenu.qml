import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable type
// The look menu of file lists: the switch that colours them, greyed out while the
// custom colours are off.
Column {
    id: menu
    objectName: "listsMenu"
    required property LookController look

    ColorMenusModel {
        id: colors
        look: menu.look
    }
    MenuHeader {
        objectName: "listsHeader"
        title: colors.listsHeader.title ?? ""
        subtitle: colors.listsHeader.subtitle ?? ""
        enabled: !colors.listsHeader.disabled
        opacity: enabled ? 1 : 0.45
        MenuSwitch {
            objectName: "colorThemSwitch"
            caption: colors.listsHeader.caption ?? ""
            title: colors.listsHeader.switchTitle ?? ""
            isOn: colors.listColors
            onEdited: turnedOn => colors.setListColors(turnedOn)
        }
    }
    Note {
        objectName: "listsNote"
        visible: text !== ""
        padded: true
        text: colors.listsNote
    }
}

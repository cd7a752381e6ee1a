import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable type
// The look menu of the terminal window: the switch that puts the custom colours into the
// terminals, never greyed out, and the four window colours, editable while it is off.
Column {
    id: menu
    objectName: "windowMenu"
    required property LookController look

    ColorMenusModel {
        id: colors
        look: menu.look
    }
    MenuHeader {
        objectName: "windowHeader"
        title: colors.windowHeader.title ?? ""
        subtitle: colors.windowHeader.subtitle ?? ""
        MenuSwitch {
            objectName: "useSwitch"
            caption: colors.windowHeader.caption ?? ""
            title: colors.windowHeader.switchTitle ?? ""
            isOn: colors.colorsInUse
            onEdited: turnedOn => colors.setColorsInUse(turnedOn)
        }
    }
    RowDivider {}
    Item {
        width: menu.width
        height: wells.height + 24
        WindowColorWells {
            id: wells
            y: 12
            width: parent.width
            look: menu.look
        }
    }
    Note {
        objectName: "windowNote"
        visible: text !== ""
        padded: true
        text: colors.windowNote
    }
}

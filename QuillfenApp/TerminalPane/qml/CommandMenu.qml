import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable type
// The look menu of the command line being typed: the switch that colours it and, while
// it is on, the colour of each role; greyed out while the custom colours are off.
Column {
    id: menu
    objectName: "commandMenu"
    required property LookController look

    ColorMenusModel {
        id: colors
        look: menu.look
    }
    MenuHeader {
        objectName: "commandHeader"
        title: colors.commandHeader.title ?? ""
        subtitle: colors.commandHeader.subtitle ?? ""
        enabled: !colors.commandHeader.disabled
        opacity: enabled ? 1 : 0.45
        MenuSwitch {
            objectName: "colorItSwitch"
            caption: colors.commandHeader.caption ?? ""
            title: colors.commandHeader.switchTitle ?? ""
            isOn: colors.syntaxColors
            onEdited: turnedOn => colors.setSyntaxColors(turnedOn)
        }
    }
    RowDivider {
        visible: colors.syntaxColors
    }
    SyntaxColorRows {
        objectName: "commandRows"
        visible: colors.syntaxColors
        width: menu.width
        look: menu.look
        enabled: colors.colorsInUse
        opacity: enabled ? 1 : 0.45
    }
    Note {
        objectName: "commandNote"
        visible: text !== ""
        padded: true
        text: colors.commandNote
    }
}

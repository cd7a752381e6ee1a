import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The choice of a colour a terminal draws: a palette entry, a fixed colour or the
// terminal's own, in a menu drawn in the colours of the scheme (that of `look`, else
// `scheme`), with a colour well beside it while a fixed colour is chosen. The value is
// "standard", "ansi:N" or "#rrggbb"; every change goes to edited(), and the owner
// writes it back into `value`.
Row {
    id: control
    property string title
    property string value: "standard"
    // Empty: no standard choice.
    property string standardTitle
    property LookController look
    property var scheme: ({})
    signal edited(string newValue)

    spacing: 8

    PaletteColorModel {
        id: logic
        value: control.value
        standardTitle: control.standardTitle
        look: control.look
        scheme: control.scheme
    }

    ColorWell {
        objectName: "paletteWell"
        anchors.verticalCenter: parent.verticalCenter
        visible: logic.isCustom
        title: control.title
        supportsOpacity: false
        color: logic.shownColor
        onPicked: newColor => control.edited(logic.fromWell(newColor))
    }
    ChoiceMenu {
        objectName: "paletteMenu"
        anchors.verticalCenter: parent.verticalCenter
        title: control.title
        listWidth: 230
        choices: logic.choices
        selection: control.value
        previews: false
        onSelect: value => control.edited(value)
    }
}

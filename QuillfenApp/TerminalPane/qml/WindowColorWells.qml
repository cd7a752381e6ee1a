import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The window's four colours side by side: background, text, cursor and selection, each
// a colour well over its caption. An empty cursor or selection shows the colour the
// terminal draws instead and says ": own"; a set one offers to go back to it.
Item {
    id: wells
    required property LookController look
    implicitWidth: columns.width
    implicitHeight: columns.height
    height: implicitHeight

    ColorMenusModel {
        id: colors
        look: wells.look
    }
    Row {
        id: columns
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        // Four columns made once: a picked colour changes the scheme, not the wells, so
        // the picker stays open while it is dragged.
        Repeater {
            model: 4
            Column {
                id: column
                required property int index
                readonly property var modelData: colors.wells[index] ?? ({name: "", color: "black", caption: "",
                                                                       captionClears: false, clearHelp: ""})
                objectName: "wellColumn"
                spacing: 3
                ColorWell {
                    objectName: "windowWell"
                    anchors.horizontalCenter: parent.horizontalCenter
                    title: column.modelData.name
                    color: column.modelData.color
                    supportsOpacity: false
                    onPicked: newColor => colors.setWellColor(column.index, newColor)
                }
                Text {
                    objectName: "wellCaption"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !column.modelData.captionClears
                    text: column.modelData.caption
                    font.family: Kit.regular12.family
                    font.pixelSize: 10
                    color: Kit.palette.muted
                }
                LinkButton {
                    objectName: "wellClear"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: column.modelData.captionClears
                    text: column.modelData.caption
                    font.family: Kit.regular12.family
                    font.pixelSize: 10
                    T.ToolTip.visible: hovered && column.modelData.clearHelp !== ""
                    T.ToolTip.delay: 600
                    T.ToolTip.text: column.modelData.clearHelp
                    Accessible.description: column.modelData.clearHelp
                    hoverEnabled: true
                    onClicked: colors.clearWell(column.index)
                }
            }
        }
    }
}

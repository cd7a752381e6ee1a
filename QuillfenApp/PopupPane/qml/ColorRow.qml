import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane
import Quillfen.TerminalPane

// A setting row for one optional colour of the popup style: its well shows the fallback
// while the style keeps none, and "Default" clears it.
SettingRow {
    id: row
    required property PopupPaneController pane
    property string field
    property color fallback
    readonly property var stored: row.pane.style[row.field]

    Row {
        spacing: 8
        LinkButton {
            objectName: "default-" + row.field
            anchors.verticalCenter: parent.verticalCenter
            visible: row.stored !== undefined
            text: "Default"
            onClicked: row.pane.clearColor(row.field)
        }
        ColorWell {
            objectName: "well-" + row.field
            anchors.verticalCenter: parent.verticalCenter
            title: row.title
            supportsOpacity: true
            color: row.stored !== undefined ? Qt.rgba(row.stored.red, row.stored.green, row.stored.blue, row.stored.alpha)
                                            : row.fallback
            onPicked: newColor => row.pane.setColor(row.field, newColor)
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A segmented picker with a hidden label: one segment per choice ({value, title}), the
// chosen one filled; a click asks for its value through select().
Rectangle {
    id: picker
    property string title
    property var choices: []
    property var selection
    signal select(var value)

    implicitWidth: 150
    implicitHeight: 24
    radius: 6
    color: Kit.palette.surfaceSoft
    border.color: Kit.palette.edge
    Accessible.role: Accessible.PageTabList
    Accessible.name: title

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: picker.choices
            delegate: T.AbstractButton {
                id: segment
                required property var modelData
                objectName: "segment:" + modelData.value
                width: (picker.width - 4) / Math.max(1, picker.choices.length)
                height: picker.height - 4
                checked: picker.selection === modelData.value
                onClicked: picker.select(modelData.value)
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                background: Rectangle {
                    radius: 5
                    color: segment.checked ? Kit.palette.accent : "transparent"
                }
                contentItem: Text {
                    text: segment.modelData.title
                    font: Kit.regular12
                    color: segment.checked ? Kit.palette.onAccent : Kit.palette.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}

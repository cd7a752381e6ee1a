pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// The panel of a glyph picker, 380 wide: its title, a segmented switch over `modes` (the
// modes' names, in order) bound to `mode`, and the caller's content (the children) for
// the mode in effect below.
Column {
    id: picker
    property string title
    property string modesTitle
    property list<string> modes
    property string mode
    default property alias content: body.data

    width: 380
    padding: 16
    spacing: 12

    Text {
        objectName: "pickerTitle"
        text: picker.title
        font: Kit.semibold13
        color: Kit.palette.ink
    }
    Rectangle {
        id: segments
        objectName: "pickerModes"
        width: picker.width - 32
        height: 24
        radius: 6
        color: Kit.palette.surfaceSoft
        border.color: Kit.palette.edge
        Accessible.role: Accessible.PageTabList
        Accessible.name: picker.modesTitle

        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: picker.modes
                delegate: T.AbstractButton {
                    id: segment
                    required property string modelData
                    objectName: "mode " + modelData
                    width: (segments.width - 4) / Math.max(1, picker.modes.length)
                    height: segments.height - 4
                    checked: picker.mode === modelData
                    onClicked: picker.mode = modelData
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    background: Rectangle {
                        radius: 5
                        color: segment.checked ? Kit.palette.surface : "transparent"
                        border.color: segment.checked ? Kit.palette.edge : "transparent"
                    }
                    contentItem: Text {
                        text: segment.modelData
                        font: Kit.regular12
                        color: Kit.palette.ink
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
    Item {
        id: body
        objectName: "pickerContent"
        width: picker.width - 32
        // As tall as the mode shown: the hidden modes' content counts in childrenRect too,
        // and the symbol grid would leave a short mode mostly blank.
        height: {
            let shown = 0
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.visible)
                    shown = Math.max(shown, child.y + child.height)
            }
            return shown
        }
    }
}

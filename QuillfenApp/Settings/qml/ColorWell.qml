import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// qmllint disable unqualified
// (The linter takes this file's ids, used inside its delegates and components, for
// names from outside; they resolve, and the view tests fail on any QML warning.)
// A 44 × 24 swatch of a colour; a click opens a small picker in a pop-over: the colour
// as "#RRGGBB" and, with opacity, a slider. Every colour picked goes to picked().
T.AbstractButton {
    id: well
    property string title
    property color selection
    property bool supportsOpacity: false
    property bool picking: false
    signal picked(color newColor)

    implicitWidth: 44
    implicitHeight: 24
    Accessible.role: Accessible.Button
    Accessible.name: title
    onClicked: picking = !picking

    background: Rectangle {
        radius: 5
        color: well.selection
        border.color: Kit.palette.edge
    }
    PointingHand {}

    MenuPopover {
        isOpen: well.picking
        onClose: well.picking = false
        menu: Component {
            Column {
                spacing: 8
                width: 220
                Text {
                    text: well.title
                    font: Kit.semibold13
                    color: Kit.palette.ink
                }
                TextBox {
                    objectName: "wellHex"
                    title: "#RRGGBB"
                    textWidth: 90
                    text: "#" + well.selection.toString().slice(well.selection.toString().length === 9 ? 3 : 1).toUpperCase()
                    onEdited: newText => {
                        const hex = newText.trim().replace(/^#/, "")
                        if (/^[0-9a-fA-F]{6}$/.test(hex)) {
                            const c = Qt.color("#" + hex)
                            well.picked(Qt.rgba(c.r, c.g, c.b, well.supportsOpacity ? well.selection.a : 1))
                        }
                    }
                }
                SliderControl {
                    visible: well.supportsOpacity
                    width: parent.width
                    title: "Opacity"
                    value: well.selection.a
                    lowerBound: 0
                    upperBound: 1
                    step: 0.05
                    unit: "%"
                    factor: 100
                    onEdited: newValue => well.picked(Qt.rgba(well.selection.r, well.selection.g, well.selection.b, newValue))
                }
            }
        }
    }
}

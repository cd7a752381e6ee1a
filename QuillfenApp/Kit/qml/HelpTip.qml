import QtQuick
import QtQuick.Controls

// A control's help, placed inside the control: a tip while the pointer rests on it, and
// the description screen readers give after its name. Of no size itself, so rows and
// columns leave it out; what it listens on covers the control.
Item {
    id: help
    property string text
    // Off where the control's description says something else (a colour's value).
    property bool describes: true

    width: 0
    height: 0
    // The control's own description follows the text.
    onTextChanged: describe()
    Component.onCompleted: describe()
    function describe() {
        if (help.parent && help.describes)
            help.parent.Accessible.description = help.text
    }

    // The tip, made the first time the pointer comes over the control: a page has many
    // controls with help, and each tip is a popup of its own.
    property ToolTip tip: null

    Item {
        id: cover
        x: -help.x
        y: -help.y
        width: help.parent ? help.parent.width : 0
        height: help.parent ? help.parent.height : 0
        HoverHandler {
            id: hover
            onHoveredChanged: {
                if (hovered && !help.tip)
                    help.tip = tipMaker.createObject(cover, {
                        visible: Qt.binding(() => hover.hovered && help.text !== ""),
                        text: Qt.binding(() => help.text)
                    })
            }
        }
        // What it shows is bound as it is made: the linter holds a component to the ids
        // inside it.
        Component {
            id: tipMaker
            ToolTip {
                objectName: "helpTip"
                delay: 600
            }
        }
    }
}

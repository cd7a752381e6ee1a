import QtQuick
import QtQuick.Templates as T

// A control's help, placed inside the control: a tip while the pointer rests on it, and
// the description screen readers give after its name. Of no size itself, so rows and
// columns leave it out; what it listens on covers the control.
Item {
    id: help
    property string text
    // Off where the control's description says something else (a colour's value).
    property bool describes: true
    // Off while something else shows over the control (its open menu).
    property bool shows: true
    // The tip's name, for finding it.
    property string tipName: "helpTip"
    // Whether the pointer rests on the control: where controls lie over the cover, the
    // hover of an item around them.
    property bool pointerOver: hover.hovered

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
    property T.ToolTip tip: null

    Item {
        id: cover
        x: -help.x
        y: -help.y
        width: help.parent ? help.parent.width : 0
        height: help.parent ? help.parent.height : 0
        HoverHandler {
            id: hover
        }
    }
    onPointerOverChanged: {
        if (!help.pointerOver || help.tip)
            return
        const maker = Qt.createComponent("HelpTipPopup.qml")
        help.tip = maker.createObject(cover, {
            objectName: help.tipName,
            visible: Qt.binding(() => help.pointerOver && help.shows && help.text !== ""),
            text: Qt.binding(() => help.text)
        }) as T.ToolTip
    }
}

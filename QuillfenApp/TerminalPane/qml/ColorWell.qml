import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// A swatch of the bound colour; a click opens the app's own colour picker below it.
// Every edit goes to picked(); the owner writes it back into `color`.
Item {
    id: well
    property string title
    property color color: "black"
    property bool supportsOpacity: false
    property bool picking: false
    signal picked(color newColor)

    implicitWidth: 44
    implicitHeight: 24
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: hexText(color)
    HelpTip {
        text: well.title
        describes: false
    }

    function hexText(c) {
        return "#" + [c.r, c.g, c.b].map(v => ("0" + Math.round(v * 255).toString(16)).slice(-2)).join("").toUpperCase();
    }

    Checkerboard {
        anchors.fill: parent
        visible: well.supportsOpacity
        radius: 6
    }
    Rectangle {
        objectName: "wellSwatch"
        anchors.fill: parent
        radius: 6
        color: well.color
        border.width: well.picking ? 1.5 : 1
        border.color: Qt.rgba(Kit.palette.ink.r, Kit.palette.ink.g, Kit.palette.ink.b, well.picking ? 0.6 : 0.25)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: well.picking = true
    }
    // The picker's popover, made the first time it is asked for: a page has many wells.
    property T.Popup popover: null
    onPickingChanged: makePopover()
    Component.onCompleted: makePopover()
    function makePopover() {
        if (picking && !popover)
            popover = popoverMaker.createObject(well)
    }
    Component {
        id: popoverMaker
        T.Popup {
            objectName: "colorPopover"
            y: well.height + 6
            x: (well.width - 272) / 2
            width: 272
            // Sized by its panel, so the surface is drawn behind it; kept inside the window.
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            margins: 8
            padding: 0
            visible: well.picking
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
            onClosed: well.picking = false
            background: Surface {}
            contentItem: Loader {
                // Built afresh on each opening, from the colour bound now.
                active: well.picking
                sourceComponent: ColorPickerPanel {
                    title: well.title
                    startColor: well.color
                    supportsOpacity: well.supportsOpacity
                    onPicked: newColor => well.picked(newColor)
                }
            }
        }
    }
}

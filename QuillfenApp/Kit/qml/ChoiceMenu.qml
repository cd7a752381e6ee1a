import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A compact button showing the current choice that opens its choices in a pop-over. The
// owner keeps the value: `selection` in, every change asked for through `select`. With
// previews the value follows the arrow keys while open, and leaving without a choice
// puts back the value it had when the button was clicked.
Item {
    id: menu
    // Its name for assistive technologies; not drawn.
    property string title
    property var selection
    // Objects with value, title and optionally aside, detail, symbol or dot, font, section.
    property var choices: []
    property string filterPrompt
    property bool previews
    // The exact width of the list in the pop-over.
    property real listWidth: 280

    property bool isOpen: false
    property var original
    readonly property bool hovering: pointer.hovered && enabled
    // The spring the colours take: feedback for hovering, state for opening.
    property int colourMotion: Kit.Feedback

    signal select(var value)

    readonly property bool showsMark: logic.currentMarkKind !== ChoiceMarkView.Kind.None
    implicitWidth: label.implicitWidth + (showsMark ? 5 : 9) + 8
    implicitHeight: label.implicitHeight + 8
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.ComboBox
    Accessible.name: menu.title
    Accessible.description: logic.currentTitle
    Accessible.onPressAction: menu.toggle()

    onHoveringChanged: colourMotion = Kit.Feedback
    onIsOpenChanged: {
        colourMotion = Kit.State
        if (isOpen) {
            // Made afresh each time it opens (empty search, highlight on the chosen
            // entry), its inputs in place before it is shown.
            loader.setSource(Qt.resolvedUrl("ChoiceList.qml"), {
                width: Qt.binding(() => menu.listWidth),
                items: Qt.binding(() => logic.items),
                filterPrompt: Qt.binding(() => menu.filterPrompt),
                previews: Qt.binding(() => menu.previews)
            })
            popover.open()
        } else {
            popover.close()
            loader.source = ""
        }
    }

    function toggle() {
        menu.original = menu.selection
        menu.isOpen = !menu.isOpen
    }

    ChoiceMenuModel {
        id: logic
        choices: menu.choices
        selection: menu.selection
        onSelect: value => menu.select(value)
    }

    Rectangle {
        objectName: "menuButton"
        anchors.fill: parent
        radius: 6
        color: menu.isOpen ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.14)
             : menu.hovering ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.06)
             : Kit.palette.secondaryFill
        border.width: 1
        border.color: menu.isOpen ? Kit.palette.accent
                    : menu.hovering ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.45)
                    : Kit.palette.edge
        Behavior on color {
            enabled: Kit.durations[menu.colourMotion] > 0
            MotionColor { motion: menu.colourMotion }
        }
        Behavior on border.color {
            enabled: Kit.durations[menu.colourMotion] > 0
            MotionColor { motion: menu.colourMotion }
        }
    }

    Row {
        id: label
        x: menu.showsMark ? 5 : 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        ChoiceMarkView {
            objectName: "menuMark"
            anchors.verticalCenter: parent.verticalCenter
            visible: menu.showsMark
            kind: logic.currentMarkKind
            symbol: logic.currentSymbol
            dot: logic.currentDot
        }
        Text {
            objectName: "menuTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: logic.currentTitle
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Kit.palette.ink
            maximumLineCount: 1
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            pointSize: 9
            weight: Font.DemiBold
            color: Kit.palette.muted
        }
    }

    HoverHandler {
        id: pointer
    }
    TapHandler {
        onTapped: menu.toggle()
    }

    T.Popup {
        id: popover
        objectName: "menuPopover"
        y: menu.height + 4
        padding: 0
        focus: true
        // A press on the button is its own click: it records the value and closes.
        closePolicy: T.Popup.CloseOnPressOutsideParent
        onClosed: menu.isOpen = false

        background: Rectangle {
            radius: 10
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.edge
        }
        width: loader.implicitWidth
        height: loader.implicitHeight
        Loader {
            id: loader
            objectName: "menuLoader"
            focus: true
            // Answers wired here, where the menu's names are in reach.
            onLoaded: {
                const list = loader.item as ChoiceList
                list.chosen.connect(id => logic.choose(id))
                list.restore.connect(() => {
                    if (menu.original !== undefined)
                        menu.select(menu.original)
                })
                list.close.connect(() => { menu.isOpen = false })
            }
        }
    }
}

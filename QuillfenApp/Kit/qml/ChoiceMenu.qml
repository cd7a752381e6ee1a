import QtQuick
import Quillfen.Kit

// A compact button showing the current choice that opens its choices in a pop-over. The
// owner keeps the value: `selection` in, every change asked for through `select`. With
// previews the value follows the arrow keys while open, and leaving without a choice
// puts back the value it had when the button was clicked.
Item {
    id: choiceMenu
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
    Accessible.name: choiceMenu.title
    Accessible.description: logic.currentTitle
    Accessible.onPressAction: choiceMenu.toggle()

    onHoveringChanged: colourMotion = Kit.Feedback
    onIsOpenChanged: colourMotion = Kit.State
    function toggle() {
        choiceMenu.original = choiceMenu.selection
        choiceMenu.isOpen = !choiceMenu.isOpen
    }

    ChoiceMenuModel {
        id: logic
        choices: choiceMenu.choices
        selection: choiceMenu.selection
        onSelect: value => choiceMenu.select(value)
    }

    Rectangle {
        objectName: "menuButton"
        anchors.fill: parent
        radius: 6
        color: choiceMenu.isOpen ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.14)
             : choiceMenu.hovering ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.06)
             : Kit.palette.secondaryFill
        border.width: 1
        border.color: choiceMenu.isOpen ? Kit.palette.accent
                    : choiceMenu.hovering ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.45)
                    : Kit.palette.edge
        Behavior on color {
            enabled: Kit.durations[choiceMenu.colourMotion] > 0
            MotionColor { motion: choiceMenu.colourMotion }
        }
        Behavior on border.color {
            enabled: Kit.durations[choiceMenu.colourMotion] > 0
            MotionColor { motion: choiceMenu.colourMotion }
        }
    }

    Row {
        id: label
        x: choiceMenu.showsMark ? 5 : 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        ChoiceMarkView {
            objectName: "menuMark"
            anchors.verticalCenter: parent.verticalCenter
            visible: choiceMenu.showsMark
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
        onTapped: choiceMenu.toggle()
    }

    MenuPopover {
        id: popover
        isOpen: choiceMenu.isOpen
        padding: 0
        onClose: choiceMenu.isOpen = false
        // Made afresh each time the pop-over opens: empty search, highlight on the chosen
        // entry, its inputs in place before it completes.
        menu: Qt.createComponent("ChoiceList.qml")
        // Plain values: a var property does not carry Qt.binding through to the menu, so
        // the bindings are made once it exists.
        menuProperties: ({
            objectName: "menuList",
            width: choiceMenu.listWidth,
            items: logic.items,
            filterPrompt: choiceMenu.filterPrompt,
            previews: choiceMenu.previews
        })
        onMenuMade: item => {
            const list = item as ChoiceList
            list.width = Qt.binding(() => choiceMenu.listWidth)
            list.items = Qt.binding(() => logic.items)
            list.filterPrompt = Qt.binding(() => choiceMenu.filterPrompt)
            list.previews = Qt.binding(() => choiceMenu.previews)
            list.chosen.connect(id => logic.choose(id))
            list.restore.connect(() => {
                if (choiceMenu.original !== undefined)
                    choiceMenu.select(choiceMenu.original)
            })
            list.close.connect(() => { choiceMenu.isOpen = false })
        }
    }
}

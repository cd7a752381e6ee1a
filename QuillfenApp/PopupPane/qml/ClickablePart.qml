import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane

// One marked part of the preview popup: its outline while its menu is hovered or open,
// and the pop-over of its menu when it was opened on this very part. The preview finds
// the part under the pointer itself (see TerminalMock), since marks nest and overlap.
Item {
    id: clickable
    property var part
    property Item content
    property PopupPaneController pane
    property real cornerRadius: 4
    readonly property string menu: clickable.pane ? clickable.pane.menuOf(clickable.part) : ""
    readonly property bool menuOpen: clickable.pane !== null && clickable.pane.openMenu === clickable.menu
    readonly property bool highlighted: {
        if (!clickable.pane)
            return false
        return Follow.follow([clickable.pane.hovering, clickable.pane.openMenu],
                             clickable.pane.isHighlighted(clickable.menu))
    }
    readonly property bool openHere: {
        if (!clickable.pane)
            return false
        return Follow.follow([clickable.pane.openPart], clickable.pane.isOpenAt(clickable.menu, clickable.part))
    }

    anchors.fill: parent

    Rectangle {
        objectName: "partOutline"
        anchors.fill: parent
        visible: opacity > 0
        opacity: clickable.highlighted ? 1 : 0
        radius: clickable.part && clickable.part.kind === "background" ? clickable.cornerRadius : 4
        color: "transparent"
        border.width: clickable.menuOpen ? 2 : 1.5
        border.color: Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, clickable.menuOpen ? 1 : 0.7)
        Behavior on opacity {
            enabled: Kit.durations[Kit.Feedback] > 0
            MotionNumber { motion: Kit.Feedback }
        }
    }

    MenuPopover {
        isOpen: clickable.openHere
        onClose: clickable.pane.close(clickable.menu, clickable.part)
        // Made by the pop-over, away from this file: it is handed what it shows.
        menu: Component {
            PopupMenu {}
        }
        menuProperties: ({pane: clickable.pane, menu: clickable.menu})
        onMenuMade: item => (item as PopupMenu).menu = Qt.binding(() => clickable.menu)
    }
}

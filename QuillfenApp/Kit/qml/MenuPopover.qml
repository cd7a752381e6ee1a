import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// qmllint disable unqualified
// (Its component reads this file's ids; Qt 6.4's linter does not follow ids into a component.)
// Shows `menu` in a popover below its trigger (the parent) while `isOpen`: attached to
// the trigger's whole frame, or with `atPoint` to `point` in the trigger's coordinates.
// The open flag is the caller's: when the popover is dismissed on its own (a press
// outside it, Escape) it reports close() once, and the caller clears the flag. A press on
// the trigger itself is left to the trigger, which toggles its own flag. Centred under
// its anchor, the popover moves to stay inside the window rather than squeeze the menu;
// where the window has no room for it below its anchor, it opens above.
Item {
    id: holder
    property bool isOpen: false
    property bool atPoint: false
    property point point
    property Component menu
    // Given to the menu as it is made, before it completes.
    property var menuProperties: ({})
    // Between the popover's edge and the menu.
    property real padding: 12
    signal close()
    // A menu has just been made for this showing: callers wire its signals here.
    signal menuMade(Item item)

    // Where the arrow points, in the trigger's coordinates.
    readonly property real anchorX: atPoint ? point.x + 0.5 : width / 2
    readonly property real anchorY: atPoint ? point.y + 1 : height
    // The anchor's top edge, where a popover shown above points.
    readonly property real anchorTop: atPoint ? point.y : 0
    readonly property real arrowSize: 7
    // How close to the window's sides the popover may come.
    readonly property real windowMargin: 8
    // Where the trigger sits in the window, taken each time the popover opens.
    property real windowLeft: 0
    property real windowTop: 0
    // Above the anchor when it fits there and not below it, or has more room there.
    readonly property bool above: {
        const needed = (popover ? popover.implicitHeight : 0) + arrowSize + windowMargin
        const below = holder.Window.height - (windowTop + anchorY)
        const over = windowTop + anchorTop
        return below < needed && over > below
    }

    anchors.fill: parent
    // Undoes the trigger's own scale (a button shrinks while pressed, and grows back after
    // the click that opens this): the popover is placed through this item when it opens or
    // its size changes, not when a scale around it changes.
    scale: parent && parent.scale > 0 ? 1 / parent.scale : 1

    // A popover opens only in a window: a trigger made, or taken out, outside one shows
    // its popover when it is placed in one. Losing the window closes nothing; the window
    // going away takes its popovers along.
    function sync() {
        if (isOpen && !popover)
            popover = popoverMaker.createObject(holder)
        if (isOpen && !popover.visible) {
            if (!holder.Window.window)
                return
            const origin = holder.mapToItem(null, 0, 0)
            windowLeft = origin.x
            windowTop = origin.y
            popover.open()
        }
        else if (!isOpen && popover && popover.visible)
            popover.close()
    }
    onIsOpenChanged: sync()
    Component.onCompleted: sync()
    // A moment later: the popover learns of the window after this item does.
    Window.onWindowChanged: if (Window.window) placed.restart()
    Timer {
        id: placed
        interval: 0
        onTriggered: holder.sync()
    }

    // Made the first time it opens: a page has many triggers, and each popover is a popup
    // of its own.
    property T.Popup popover: null
    Component {
        id: popoverMaker
        T.Popup {
            id: popup
            objectName: "menuPopover"
            // implicitWidth, not width: the popup sets its width from the same binding.
            x: {
                const centred = holder.anchorX - implicitWidth / 2
                const room = holder.Window.width - holder.windowMargin - holder.windowLeft
                return Math.max(Math.min(centred, room - implicitWidth), holder.windowMargin - holder.windowLeft)
            }
            y: holder.above ? holder.anchorTop - holder.arrowSize - implicitHeight : holder.anchorY + holder.arrowSize
            padding: holder.padding
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
            focus: true
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            // A platform dismissal: tell the caller, and stay shown if it keeps the flag.
            onClosed: {
                const gone = popup.made
                popup.made = null
                if (gone)
                    gone.destroy()
                if (holder.isOpen) {
                    holder.close()
                    holder.sync()
                }
            }

            background: Item {
                Rectangle {
                    objectName: "popoverArrow"
                    width: holder.arrowSize * 2 * Math.SQRT1_2 * 1.4
                    height: width
                    rotation: 45
                    x: holder.anchorX - popup.x - width / 2
                    y: holder.above ? popup.height + holder.arrowSize - height : -holder.arrowSize
                    color: Kit.palette.surface
                    border.color: Kit.palette.edge
                }
                SurfacePainter {
                    part: SurfacePainter.Background
                    anchors.fill: parent
                    anchors.margins: -shadowMargin
                    cornerRadius: 12
                    fill: Kit.palette.surface
                    shadowColor: Kit.palette.shadow
                    shadowBlur: 14
                    shadowOffset: 4
                }
                SurfacePainter {
                    part: SurfacePainter.Outline
                    anchors.fill: parent
                    cornerRadius: 12
                    edge: Kit.palette.edge
                    highlight: Kit.palette.highlight
                }
            }
            // A menu made afresh for each showing, and gone when the popover closes.
            onAboutToShow: {
                if (holder.menu && !popup.made) {
                    popup.made = holder.menu.createObject(popup.contentItem, holder.menuProperties)
                    holder.menuMade(popup.made)
                }
            }
            // The menu of this showing, in the content item, which takes its size.
            property Item made
            // A scope, so the menu's own focus (a list taking the keys) holds inside it.
            contentItem: FocusScope {
                objectName: "popoverMenu"
                focus: true
                implicitWidth: popup.made ? popup.made.width : 0
                implicitHeight: popup.made ? popup.made.height : 0
            }
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// Shows `menu` in a popover below its trigger (the parent) while `isOpen`: attached to
// the trigger's whole frame, or with `atPoint` to `point` in the trigger's coordinates.
// The open flag is the caller's: when the popover is dismissed on its own (a press
// outside it, Escape) it reports close() once, and the caller clears the flag.
Item {
    id: holder
    property bool isOpen: false
    property bool atPoint: false
    property point point
    property Component menu
    signal close()

    // Where the arrow points, in the trigger's coordinates.
    readonly property real anchorX: atPoint ? point.x + 0.5 : width / 2
    readonly property real anchorY: atPoint ? point.y + 1 : height
    readonly property real arrowSize: 7

    anchors.fill: parent

    function sync() {
        if (isOpen && !popup.visible)
            popup.open()
        else if (!isOpen && popup.visible)
            popup.close()
    }
    onIsOpenChanged: sync()
    Component.onCompleted: sync()

    T.Popup {
        id: popup
        objectName: "menuPopover"
        x: holder.anchorX - width / 2
        y: holder.anchorY + holder.arrowSize
        padding: 12
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        focus: true
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        // A platform dismissal: tell the caller, and stay shown if it keeps the flag.
        onClosed: {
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
                y: -holder.arrowSize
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
        contentItem: Loader {
            objectName: "popoverMenu"
            active: popup.visible
            sourceComponent: holder.menu
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// Where a scrolling view is, for a view the pointer does not scroll by a bar: a thin
// handle while it moves.
T.ScrollIndicator {
    id: indicator
    padding: 2
    implicitWidth: indicator.implicitContentWidth + indicator.leftPadding + indicator.rightPadding
    implicitHeight: indicator.implicitContentHeight + indicator.topPadding + indicator.bottomPadding
    contentItem: Rectangle {
        implicitWidth: 4
        implicitHeight: 4
        radius: 2
        color: Kit.palette.faint
        opacity: indicator.active && indicator.size < 1 ? 0.7 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200 }
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A scrolling page's bar: a thin handle that shows while the page moves or the pointer is
// on it, and fades a moment after. Dragged, it scrolls as any bar does.
T.ScrollBar {
    id: bar
    padding: 2
    // Shown while the pointer is on it, wherever the desktop leaves hover effects off.
    hoverEnabled: true
    implicitWidth: bar.implicitContentWidth + bar.leftPadding + bar.rightPadding
    implicitHeight: bar.implicitContentHeight + bar.topPadding + bar.bottomPadding
    visible: bar.policy !== T.ScrollBar.AlwaysOff
    // A long page keeps a handle big enough to take hold of.
    minimumSize: bar.orientation === Qt.Horizontal ? bar.height / Math.max(1, bar.width)
                                                    : bar.width / Math.max(1, bar.height)
    readonly property bool shows: bar.policy === T.ScrollBar.AlwaysOn || (bar.active && bar.size < 1)
    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: Math.min(width, height) / 2
        color: bar.pressed ? Kit.palette.muted : Kit.palette.faint
        opacity: bar.shows ? 0.8 : 0
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: bar.shows ? 0 : 450 }
                NumberAnimation { duration: 200 }
            }
        }
    }
}

import QtQuick
import QtQuick.Templates as T

// A thin scroll bar whose handle shows while its view moves or the pointer is on it, and
// fades a moment after; dragged, it scrolls as any bar does. The popup's list and the
// settings window's pages use it, each in its own colours.
T.ScrollBar {
    id: bar
    property color handleColor
    property color pressedColor: handleColor

    padding: 2
    // Shown while the pointer is on it, wherever the desktop leaves hover effects off.
    hoverEnabled: true
    implicitWidth: bar.implicitContentWidth + bar.leftPadding + bar.rightPadding
    implicitHeight: bar.implicitContentHeight + bar.topPadding + bar.bottomPadding
    visible: bar.policy !== T.ScrollBar.AlwaysOff
    // A long view keeps a handle big enough to take hold of.
    minimumSize: bar.orientation === Qt.Horizontal ? bar.height / Math.max(1, bar.width)
                                                    : bar.width / Math.max(1, bar.height)
    readonly property bool shows: bar.policy === T.ScrollBar.AlwaysOn || (bar.active && bar.size < 1)
    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: Math.min(width, height) / 2
        color: bar.pressed ? bar.pressedColor : bar.handleColor
        opacity: bar.shows ? 0.8 : 0
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: bar.shows ? 0 : 450 }
                NumberAnimation { duration: 200 }
            }
        }
    }
}

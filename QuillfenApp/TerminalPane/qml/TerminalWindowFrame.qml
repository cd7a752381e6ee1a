import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// The chrome of a terminal window around a picture of a terminal: the title bar with the
// caller's title, the accessory, the live mark and the window buttons at the right; the caller's content below; a rounded, bordered, shadowed shape whose shades
// follow whether the terminal is dark. Clicks belong to what the caller puts inside.
Item {
    id: frame
    // The shades the look's dark test gives (the preview model works them out).
    property color barColor
    property color titleColor
    property color borderColor
    property string help
    property string liveMark
    property color contentColor: "transparent"
    property real contentHeight: 0
    property alias title: titleSlot.data
    property alias accessory: accessorySlot.data
    property alias content: contentSlot.data
    readonly property real titleBarHeight: 30
    readonly property real radius: 12
    readonly property font titleFont: Qt.font({family: Kit.regular12.family, pixelSize: 12, weight: Font.Medium})

    implicitHeight: titleBarHeight + contentHeight

    SurfacePainter {
        objectName: "windowShadow"
        part: SurfacePainter.Background
        anchors.fill: parent
        anchors.margins: -shadowMargin
        cornerRadius: frame.radius
        fill: "transparent"
        shadowColor: Qt.rgba(0, 0, 0, 0.14)
        shadowBlur: 16
        shadowOffset: 8
    }
    // The body, square at the top under the title bar.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: frame.titleBarHeight
        radius: frame.radius
        color: frame.contentColor
        Rectangle {
            width: parent.width
            height: Math.min(frame.radius, parent.height)
            color: frame.contentColor
        }
    }
    Item {
        id: contentSlot
        objectName: "windowContent"
        y: frame.titleBarHeight
        width: frame.width
        height: frame.contentHeight
    }
    Rectangle {
        id: bar
        objectName: "windowTitleBar"
        width: frame.width
        height: frame.titleBarHeight
        radius: frame.radius
        color: frame.barColor
        Rectangle {
            y: frame.radius
            width: parent.width
            height: parent.height - frame.radius
            color: frame.barColor
        }
        WindowButtons {
            id: windowButtons
            objectName: "windowButtons"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            ink: frame.titleColor
        }
        // The caller stretches the title across the bar, left of the notes and buttons, so a
        // long note never runs over it.
        Item {
            id: titleSlot
            objectName: "windowTitle"
            x: 12
            width: Math.max(0, trailing.x - 12 - x)
            height: bar.height
        }
        Row {
            id: trailing
            objectName: "windowTrailing"
            anchors.right: windowButtons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Item {
                id: accessorySlot
                width: childrenRect.width
                height: childrenRect.height
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                id: mark
                objectName: "liveMark"
                anchors.verticalCenter: parent.verticalCenter
                width: markRow.width
                height: markRow.height
                Row {
                    id: markRow
                    spacing: 4
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "cursorarrow.click"
                        pointSize: 11
                        width: 13
                        height: 13
                        weight: Font.DemiBold
                        color: Kit.palette.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: frame.liveMark
                        font.family: Kit.regular12.family
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Kit.palette.accent
                    }
                }
                // The mark only explains: a click on it opens nothing.
                MouseArea {
                    objectName: "liveMarkArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    T.ToolTip.visible: containsMouse && frame.help !== ""
                    T.ToolTip.delay: 600
                    T.ToolTip.text: frame.help
                }
            }
        }
    }
    Rectangle {
        objectName: "windowBorder"
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: 1
        border.color: frame.borderColor
    }
}

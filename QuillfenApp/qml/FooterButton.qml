import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A footer button: its symbol and title on a capsule that shows on hover and press.
T.Button {
    id: button
    property string symbol
    property string help

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: text
    T.ToolTip.visible: hovered && help !== ""
    T.ToolTip.delay: 600
    T.ToolTip.text: help

    background: Rectangle {
        radius: height / 2
        color: button.hovered || button.pressed ? Kit.palette.surfaceSoft : "transparent"
    }
    contentItem: Row {
        spacing: 5
        Symbol { anchors.verticalCenter: parent.verticalCenter; name: button.symbol; color: Kit.palette.ink; pointSize: 13 }
        Text { anchors.verticalCenter: parent.verticalCenter; text: button.text; font: Kit.medium13; color: Kit.palette.ink }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A capsule tinted with `color` showing a symbol and a short status; it is a button, and
// `help` is its tooltip. It keeps its own size, never stretched or cut.
T.Button {
    id: pill
    property string symbol
    property string title
    property color color: Kit.palette.accent
    property string help

    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    width: implicitWidth
    height: implicitHeight
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    Accessible.name: title
    T.ToolTip.visible: hovered && help !== ""
    T.ToolTip.delay: 600
    T.ToolTip.text: help

    contentItem: Row {
        spacing: 6
        Symbol {
            objectName: "pillSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: pill.symbol
            pointSize: 10
            weight: Font.Bold
            color: pill.color
        }
        Text {
            objectName: "pillTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.title
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: pill.color
        }
    }

    background: Rectangle {
        objectName: "pillCapsule"
        radius: height / 2
        color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.4)
    }
}

import QtQuick
import Quillfen.Kit

// The rounded frame of the kit's text fields around their content (padded 7 either side
// and verticalPadding above and below): a 1.5 accent outline while focused, a 1 edge
// outline otherwise.
Item {
    id: chrome
    property bool focused: false
    property real verticalPadding: 3
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 14
    implicitHeight: holder.childrenRect.height + 2 * verticalPadding

    Rectangle {
        objectName: "fieldFrame"
        anchors.fill: parent
        radius: 6
        color: Kit.palette.secondaryFill
        border.width: chrome.focused ? 1.5 : 1
        border.color: chrome.focused ? Kit.palette.accent : Kit.palette.edge
    }

    Item {
        id: holder
        x: 7
        y: chrome.verticalPadding
        width: chrome.width - 14
        height: chrome.height - 2 * chrome.verticalPadding
    }
}

import QtQuick
import Quillfen.Kit

// One line of a settings list: an optional leading view, the setting's title over its
// wrapping subtitle, and its control (the row's children) at the trailing edge, all
// vertically centred. The card gives the side margins.
Item {
    id: row
    property string title
    property string subtitle
    property font titleFont: Kit.medium13
    property bool isHeader: false
    property alias leading: leadingSlot.data
    default property alias control: controlSlot.data

    // 12 after the leading view; 12, a spacer of at least 12 and 12 before the control.
    readonly property real textX: leadingSlot.width > 0 ? leadingSlot.width + 12 : 0
    readonly property real textWidth: Math.max(0, width - textX - controlSlot.width - 36)

    width: parent ? parent.width : implicitWidth
    implicitWidth: textX + stack.implicitWidth + 36 + controlSlot.width
    implicitHeight: Math.max(leadingSlot.height, stack.implicitHeight, controlSlot.height) + 16

    Item {
        id: leadingSlot
        objectName: "rowLeading"
        width: childrenRect.width
        height: childrenRect.height
        anchors.verticalCenter: parent.verticalCenter
    }
    TitleStack {
        id: stack
        objectName: "rowText"
        x: row.textX
        width: row.textWidth
        anchors.verticalCenter: parent.verticalCenter
        title: row.title
        subtitle: row.subtitle
        font: row.titleFont
        isHeader: row.isHeader
        spacing: 2
    }
    Item {
        id: controlSlot
        objectName: "rowControl"
        width: childrenRect.width
        height: childrenRect.height
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}

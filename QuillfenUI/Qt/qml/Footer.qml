import QtQuick
import QtQuick.Templates as T
import Quillfen.UI.Qt

// "5 of 12", the keys that work in the popup (without their labels when narrow) and
// the resize grip.
Item {
    id: footer
    required property PopupViewState popup
    readonly property real footerSize: Math.round(0.85 * popup.fontSize)
    readonly property real trailing: popup.resizable ? 3 + grip.width + 8 : 10
    // What is left for the hints after the position, the spacer and their spacing.
    readonly property real room: width - trailing - (position.x + position.implicitWidth + 8 + 6 + 8)

    // Meets the popup's border rather than running under it.
    Rectangle {
        x: 1
        width: footer.width - 2
        height: 1
        color: footer.popup.separatorColor
    }
    Text {
        id: position
        objectName: "position"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        text: footer.popup.position + " of " + footer.popup.count
        textFormat: Text.PlainText
        font.family: footer.popup.systemFamily
        font.pixelSize: footer.footerSize
        color: footer.popup.descriptionColor
    }
    Row {
        id: labelled
        objectName: "labelledHints"
        visible: implicitWidth <= footer.room
        anchors.right: parent.right
        anchors.rightMargin: footer.trailing
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        PopupKeyHint { popup: footer.popup; keys: "↑↓"; label: "select" }
        PopupKeyHint { popup: footer.popup; keys: "⇥"; label: "insert" }
        PopupKeyHint { popup: footer.popup; keys: "esc"; label: "close" }
    }
    Row {
        objectName: "bareHints"
        visible: !labelled.visible
        anchors.right: parent.right
        anchors.rightMargin: footer.trailing
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        PopupKeyHint { popup: footer.popup; keys: "↑↓" }
        PopupKeyHint { popup: footer.popup; keys: "⇥" }
        PopupKeyHint { popup: footer.popup; keys: "esc" }
    }
    ResizeGripItem {
        id: grip
        objectName: "grip"
        visible: footer.popup.resizable
        anchors.right: parent.right
        anchors.rightMargin: 3
        anchors.verticalCenter: parent.verticalCenter
        width: footer.popup.resizable ? footer.popup.gripSide : 0
        height: footer.popup.gripSide
        popup: footer.popup
        Accessible.role: Accessible.Grip
        Accessible.name: "Resize"
        T.ToolTip.visible: gripHover.hovered
        T.ToolTip.text: "Drag to resize"
        HoverHandler { id: gripHover }
        color: Qt.rgba(footer.popup.descriptionColor.r, footer.popup.descriptionColor.g,
                       footer.popup.descriptionColor.b, footer.popup.descriptionColor.a * 0.8)
    }

    PopupPartMark {
        part: ({ kind: "footer" })
    }
}

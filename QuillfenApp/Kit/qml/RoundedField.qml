import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A one-line text field in the kit's field frame, with a placeholder.
T.TextField {
    id: field
    implicitWidth: 200
    implicitHeight: Math.max(22, contentHeight + topPadding + bottomPadding)
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
    font: Kit.regular12
    color: Kit.palette.ink
    selectionColor: Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.3)
    selectedTextColor: Kit.palette.ink
    verticalAlignment: TextInput.AlignVCenter

    Text {
        objectName: "fieldPlaceholder"
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length === 0 && !field.preeditText
        text: field.placeholderText
        font: field.font
        color: Kit.palette.faint
        elide: Text.ElideRight
    }
    background: FieldChrome {
        focused: field.activeFocus
    }
}

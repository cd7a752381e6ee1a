import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A bare text button in the accent colour.
T.Button {
    id: link
    padding: 0
    font: Kit.regular12
    implicitWidth: contentItem.implicitWidth
    implicitHeight: contentItem.implicitHeight
    contentItem: Text {
        text: link.text
        font: link.font
        color: Kit.palette.accent
    }
    PointingHand {}
}

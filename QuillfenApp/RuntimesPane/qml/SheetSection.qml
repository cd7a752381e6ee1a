import QtQuick
import Quillfen.Kit

// A titled part of the replace sheet: its caption, then its content (the children).
Column {
    id: section
    property string title
    default property alias content: body.data

    width: parent ? parent.width : implicitWidth
    spacing: 8
    Eyebrow {
        objectName: "sectionTitle"
        text: section.title
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }
    Column {
        id: body
        width: section.width
        spacing: 6
    }
}

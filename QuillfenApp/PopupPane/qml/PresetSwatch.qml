import QtQuick
import Quillfen.Kit

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// A preset's thumbnail: a prompt line over a miniature popup of three rows, the middle
// one selected, in the preset's colours.
Rectangle {
    id: swatch
    property var preset
    property bool macOSDark
    // Without a background of its own the miniature takes the desktop's look.
    readonly property bool darkMaterial: swatch.macOSDark

    implicitHeight: Math.max(66, content.implicitHeight + 18)
    height: implicitHeight
    radius: 14
    color: Kit.palette.surfaceSoft

    Column {
        id: content
        x: 9
        y: 9
        spacing: 5
        Row {
            spacing: 3
            Rectangle { width: 18; height: 4; radius: 2; color: Kit.palette.muted; opacity: 0.55 }
            Rectangle { width: 14; height: 4; radius: 2; color: Kit.palette.muted; opacity: 0.35 }
        }
        Item {
            x: 12
            width: mini.implicitWidth + 12
            height: mini.implicitHeight + 12
            Rectangle {
                objectName: "swatchBackground"
                anchors.fill: parent
                radius: 6
                border.color: Kit.palette.line
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: swatch.preset.hasBackground ? swatch.preset.background
                             : (swatch.darkMaterial ? "#2A2A2E" : "#F2F2F4")
                    }
                    GradientStop {
                        position: 1
                        color: swatch.preset.hasBackground ? swatch.preset.backgroundEnd
                             : (swatch.darkMaterial ? "#2A2A2E" : "#F2F2F4")
                    }
                }
            }
            Column {
                id: mini
                x: 6
                y: 6
                spacing: 5
                Repeater {
                    model: [22, 16, 19]
                    delegate: Rectangle {
                        required property int modelData
                        required property int index
                        width: line.implicitWidth + (index === 1 ? 4 : 0)
                        height: line.implicitHeight + (index === 1 ? 4 : 0)
                        radius: 3
                        color: index === 1 ? Qt.rgba(swatch.preset.match.r, swatch.preset.match.g, swatch.preset.match.b, 0.22)
                                           : "transparent"
                        Row {
                            id: line
                            anchors.centerIn: parent
                            spacing: 3
                            Rectangle { width: 7; height: 4; radius: 2; color: swatch.preset.match }
                            Rectangle { width: modelData; height: 4; radius: 2; color: swatch.preset.text }
                            Rectangle { width: 24; height: 4; radius: 2; color: swatch.preset.description; opacity: 0.8 }
                        }
                    }
                }
            }
        }
    }
}

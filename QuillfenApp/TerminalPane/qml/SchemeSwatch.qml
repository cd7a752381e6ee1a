import QtQuick

// qmllint disable unqualified
// The small picture of a colour scheme: a sample line in its colours over its sixteen
// colours in two rows, on its background. `colors` is a gallery tile
// {background, foreground, ansi}.
Rectangle {
    id: swatch
    required property var colors
    readonly property var ansi: colors.ansi ?? []
    color: colors.background ?? "black"
    implicitHeight: Math.max(70, content.implicitHeight + 20)
    height: implicitHeight
    Accessible.ignored: true

    Column {
        id: content
        x: 10
        y: 10
        width: swatch.width - 20
        spacing: 6
        Text {
            objectName: "swatchSample"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.StyledText
            font.family: "monospace"
            font.pixelSize: 10
            font.weight: Font.Medium
            color: swatch.colors.foreground ?? "white"
            function span(text, colour) {
                return "<font color=\"" + colour + "\">" + text + "</font>";
            }
            text: swatch.ansi.length < 16 ? "" : span("~/shop ", swatch.ansi[4]) + span("main ", swatch.ansi[2])
                                                  + span("❯ ", swatch.ansi[5]) + "ls"
        }
        Column {
            width: parent.width
            spacing: 3
            Repeater {
                model: 2
                delegate: Row {
                    id: chips
                    required property int index
                    width: content.width
                    spacing: 3
                    Repeater {
                        model: 8
                        delegate: Rectangle {
                            required property int index
                            objectName: "chip" + (chips.index * 8 + index)
                            width: (chips.width - 7 * 3) / 8
                            height: 7
                            radius: 2
                            color: swatch.ansi[chips.index * 8 + index] ?? "transparent"
                        }
                    }
                }
            }
        }
    }
}

import QtQuick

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
        // The chips take their colours from the model rather than from the swatch.
        Grid {
            width: parent.width
            columns: 8
            spacing: 3
            Repeater {
                model: Array.from({length: 16}, (_, i) => swatch.ansi[i] ?? "transparent")
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "chip" + index
                    width: parent ? (parent.width - 7 * 3) / 8 : 0
                    height: 7
                    radius: 2
                    color: modelData
                }
            }
        }
    }
}

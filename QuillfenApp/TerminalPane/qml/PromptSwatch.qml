pragma ComponentBehavior: Bound
import QtQuick

// A small picture of a prompt: its lines ({left, right, last}, runs {text, ink, paper,
// bold}, the typed command among the last line's runs) on the terminal's background, in
// the font family (empty: the monospaced system font) at 10.5 points.
Rectangle {
    id: swatch
    property var lines: []
    property string family
    property color background
    property color foreground

    height: 70
    color: background
    Accessible.ignored: true

    component Runs: Row {
        id: runs
        property var list: []
        Repeater {
            model: runs.list
            delegate: Rectangle {
                id: run
                required property var modelData
                width: piece.implicitWidth
                height: piece.implicitHeight
                color: modelData.paper
                Text {
                    id: piece
                    text: run.modelData.text
                    textFormat: Text.PlainText
                    color: run.modelData.ink
                    font.family: swatch.family.length > 0 ? swatch.family : "monospace"
                    font.pointSize: 10.5 * 0.75 // 10.5 pixels, one to one with points
                    font.bold: run.modelData.bold
                }
            }
        }
    }

    Column {
        objectName: "swatchLines"
        x: 10
        width: swatch.width - 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        clip: true
        Repeater {
            model: swatch.lines
            delegate: Item {
                id: line
                required property var modelData
                width: parent.width
                height: left.height
                Row {
                    id: left
                    Runs { list: line.modelData.left }
                }
                Runs {
                    anchors.right: parent.right
                    visible: left.width + 6 + width <= line.width
                    list: line.modelData.right
                }
            }
        }
    }
}

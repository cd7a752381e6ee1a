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

    objectName: "promptSwatch"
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

    // A line wider than the swatch shrinks the whole picture to fit, rather than be cut at
    // the edge: this desktop's monospaced fonts run wider than the tiles were drawn for.
    Column {
        id: column
        objectName: "swatchLines"
        readonly property real room: swatch.width - 20
        // The widest line's left part at full size.
        property real widest: 0
        function measure() {
            let most = 0
            for (let i = 0; i < lineRepeater.count; ++i) {
                const item = lineRepeater.itemAt(i)
                if (item)
                    most = Math.max(most, item.leftWidth)
            }
            widest = most
        }
        x: 10
        width: Math.max(room, widest)
        scale: width > 0 ? Math.max(0, room) / width : 1
        transformOrigin: Item.Left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        clip: true
        Repeater {
            id: lineRepeater
            model: swatch.lines
            delegate: Item {
                id: line
                required property var modelData
                readonly property real leftWidth: left.width
                objectName: "swatchLine"
                width: column.width
                height: left.height
                onLeftWidthChanged: column.measure()
                Component.onCompleted: column.measure()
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

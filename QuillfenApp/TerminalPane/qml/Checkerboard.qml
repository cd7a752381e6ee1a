import QtQuick

// Grey and white 6-point squares, the grey one at the top-leading corner, behind
// translucent colours.
Rectangle {
    id: board
    color: "white"
    clip: true
    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.clearRect(0, 0, width, height);
            ctx.fillStyle = Qt.rgba(0.8, 0.8, 0.8, 1);
            for (let row = 0; row < Math.ceil(height / 6); ++row)
                for (let column = 0; column < Math.ceil(width / 6); ++column)
                    if ((row + column) % 2 === 0)
                        ctx.fillRect(column * 6, row * 6, 6, 6);
        }
    }
}

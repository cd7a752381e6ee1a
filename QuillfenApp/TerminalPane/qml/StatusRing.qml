import QtQuick
import Quillfen.Kit

// The setup badge: a track, the arc of how far the setup has got from the top, and the
// status's symbol in the middle, all in the status's tint.
Item {
    id: ring
    // "green", "accent", "orange" or "muted".
    property string tint: "muted"
    property string symbol: "power"
    property real filled: 0
    property real size: 56
    readonly property real lineWidth: size / 10.5
    readonly property color tintColor: tint === "green" ? (Kit.palette.dark ? "#30D158" : "#34C759")
                                     : tint === "orange" ? (Kit.palette.dark ? "#FF9F0A" : "#FF9500")
                                     : tint === "accent" ? Kit.palette.accent : Kit.palette.muted
    // Drawn, so that it follows the milestone motion.
    property real shownFill: filled
    Behavior on shownFill {
        enabled: Kit.durations[Kit.Milestone] > 0
        MotionNumber { motion: Kit.Milestone }
    }

    implicitWidth: size + 1.5 * lineWidth
    implicitHeight: implicitWidth
    Accessible.ignored: true

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const centre = width / 2;
            const radius = ring.size / 2 - ring.lineWidth / 2;
            ctx.lineWidth = ring.lineWidth;
            ctx.strokeStyle = Kit.palette.surfaceSoft;
            ctx.beginPath();
            ctx.arc(centre, centre, radius, 0, 2 * Math.PI);
            ctx.stroke();
            if (ring.shownFill <= 0)
                return;
            ctx.strokeStyle = ring.tintColor;
            ctx.lineCap = "round";
            ctx.shadowColor = Qt.rgba(ring.tintColor.r, ring.tintColor.g, ring.tintColor.b, 0.45);
            ctx.shadowBlur = ring.lineWidth;
            ctx.beginPath();
            ctx.arc(centre, centre, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.min(1, ring.shownFill));
            ctx.stroke();
        }
    }
    onShownFillChanged: canvas.requestPaint()
    onTintColorChanged: canvas.requestPaint()

    Symbol {
        objectName: "ringSymbol"
        anchors.centerIn: parent
        name: ring.symbol
        pointSize: ring.size * 0.29
        width: pointSize * 1.2
        height: pointSize * 1.2
        weight: Font.Bold
        color: ring.tintColor
    }
}

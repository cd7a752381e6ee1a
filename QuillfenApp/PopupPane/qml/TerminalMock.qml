import QtQuick
import Quillfen.Kit
import Quillfen.UI.Qt
import Quillfen.PopupPane
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// A small terminal window with a command being typed and the real popup under its caret,
// in the current settings (or the preset the pointer rests on), scaled down to fit when
// the page is too small. Each part of the popup opens its menu when clicked.
Item {
    id: mock
    required property PopupPaneController pane
    property real maxHeight: 500
    // The frame's width as last measured.
    property real measured: 880
    readonly property var layout: Follow.follow([mock.pane.style, mock.pane.previewing, mock.pane.macOSDark],
                                                mock.pane.mock(mock.measured, mock.maxHeight))
    // The terminal's colours, or the default look's for the desktop.
    readonly property var paint: mock.pane.terminal
    readonly property bool terminalDark: mock.paint.dark
    // The parts that were under the pointer, outer first.
    property var hovered: []

    implicitHeight: frame.height
    height: implicitHeight
    onWidthChanged: mock.measured = width
    Component.onCompleted: mock.measured = width

    Accessible.role: Accessible.Grouping
    Accessible.name: "Popup preview"
    Accessible.description: "Each part also has a button under Parts, below."

    // The wrapped parts of the preview popup; each adds itself.
    property var parts: []
    function partsAt(item, x, y) {
        const found = []
        for (const clickable of mock.parts) {
            if (!clickable || !clickable.visible || clickable.width <= 0 || !clickable.part)
                continue
            const p = clickable.mapFromItem(item, x, y)
            if (p.x >= 0 && p.y >= 0 && p.x < clickable.width && p.y < clickable.height)
                found.push(clickable)
        }
        // Outer parts first: they are the larger.
        found.sort((a, b) => b.width * b.height - a.width * a.height)
        return found
    }
    // A part remade while the pointer is on it leaves: its hover goes with it, or its
    // outline would stay after the pointer left.
    function forget(clickable) {
        mock.parts = mock.parts.filter(other => other !== clickable)
        if (mock.hovered.indexOf(clickable) >= 0) {
            mock.pane.setHovering(clickable.menu, false)
            mock.hovered = mock.hovered.filter(other => other !== clickable)
        }
    }
    function hoverAt(item, x, y, inside) {
        const now = inside ? partsAt(item, x, y) : []
        const was = mock.hovered
        for (let i = was.length - 1; i >= 0; --i) {
            if (was[i] && now.indexOf(was[i]) < 0)
                mock.pane.setHovering(was[i].menu, false)
        }
        for (const clickable of now) {
            if (was.indexOf(clickable) < 0)
                mock.pane.setHovering(clickable.menu, true)
        }
        mock.hovered = now
    }
    function tapAt(item, x, y) {
        const found = partsAt(item, x, y)
        if (found.length > 0) {
            const inner = found[found.length - 1]
            mock.pane.toggle(inner.menu, inner.part)
        }
    }

    Rectangle {
        id: frame
        objectName: "terminalFrame"
        width: mock.width
        height: 30 + content.height
        radius: 12
        clip: true
        color: mock.paint.background
        border.color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)

        // Title bar.
        Rectangle {
            width: parent.width
            height: 30
            color: mock.terminalDark ? Qt.rgba(0.16, 0.16, 0.19, 1) : Qt.rgba(0.93, 0.93, 0.94, 1)
            WindowButtons {
                id: windowButtons
                objectName: "windowButtons"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                ink: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.65)
            }
            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "zsh \u2014 ~/my-app"
                textFormat: Text.PlainText
                font: Kit.regular12
                color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.65)
            }
            Row {
                anchors.right: windowButtons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                PreviewingNote {
                    objectName: "previewingNote"
                    visible: mock.pane.previewing !== ""
                    text: "Previewing " + mock.pane.previewing + " \u00B7 click to use"
                    dark: mock.terminalDark
                }
                Text {
                    objectName: "scaleCaption"
                    visible: mock.pane.previewing === "" && mock.layout.caption !== ""
                    text: mock.layout.caption
                    font.pixelSize: 11
                    color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(0, 0, 0, 0.45)
                    HelpTip {
                        text: "Make the window larger to see the popup at its real size."
                    }
                }
                Row {
                    objectName: "liveMark"
                    spacing: 4
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "cursorarrow.click"
                        pointSize: 11
                        color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(0, 0, 0, 0.45)
                    }
                    Text {
                        text: "Live \u00B7 click to change"
                        font.pixelSize: 11
                        color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(0, 0, 0, 0.45)
                    }
                    HelpTip {
                        text: "Click the popup, a name, a description, an icon, the selected row, the details or the key hints to change it. Drag its bottom-right corner to resize it."
                    }
                }
            }
        }

        // The terminal's content at its real size, scaled around its top-leading corner.
        Item {
            id: content
            y: 30
            width: frame.width
            height: mock.layout.height * mock.layout.scale
            clip: true
            Item {
                id: real
                width: mock.layout.width
                height: mock.layout.height
                transformOrigin: Item.TopLeft
                scale: mock.layout.scale
                Column {
                    x: 20
                    y: 20
                    spacing: 4
                    Text {
                        objectName: "typedLine"
                        textFormat: Text.StyledText
                        font.family: mock.layout.fontFamily
                        font.pixelSize: Math.max(1, Math.round(mock.layout.fontSize))
                        text: "<font color='" + mock.paint.folder + "'>~/my-app</font>"
                            + "<font color='" + mock.paint.arrow + "'> \u276F </font>"
                            + "<font color='" + mock.paint.typed + "'>pnpm&nbsp;</font>"
                            + "<font color='" + mock.paint.cursor + "'>\u258F</font>"
                    }
                    Item {
                        id: host
                        objectName: "previewHost"
                        visible: mock.pane.hasSuggestions
                        x: mock.layout.offset
                        width: mock.layout.popupWidth
                        height: mock.layout.popupHeight
                        // The popup view's marks wrap their parts with this.
                        property Component popupPartWrapper: Component {
                            ClickablePart {
                                pane: mock.pane
                                cornerRadius: mock.pane.style.cornerRadius
                                Component.onCompleted: mock.parts = mock.parts.concat([this])
                                Component.onDestruction: mock.forget(this)
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 6
                            radius: mock.pane.style.cornerRadius
                            color: Qt.rgba(0, 0, 0, mock.terminalDark ? 0.25 : 0.09)
                        }
                        PopupView {
                            objectName: "previewPopup"
                            anchors.fill: parent
                            keepsItsSize: true
                            popup: mock.pane.preview as PopupViewState
                        }
                        // Over the popup: finds the part under the pointer. The corner
                        // where the popup's grip sits is left to the grip, so it can be
                        // dragged to resize.
                        MouseArea {
                            objectName: "previewPointer"
                            anchors.fill: parent
                            z: 1
                            hoverEnabled: true
                            cursorShape: mock.hovered.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onPositionChanged: mouse => mock.hoverAt(host, mouse.x, mouse.y, true)
                            onEntered: mock.hoverAt(host, mouseX, mouseY, true)
                            onExited: mock.hoverAt(host, 0, 0, false)
                            onPressed: mouse => {
                                mouse.accepted = !(mouse.x > width - 24 && mouse.y > height - 24)
                            }
                            onClicked: mouse => mock.tapAt(host, mouse.x, mouse.y)
                        }
                    }
                    Text {
                        objectName: "previewUnavailable"
                        visible: !mock.pane.hasSuggestions
                        text: "Preview unavailable: Quillfen couldn't load its command suggestions."
                        font: Kit.regular12
                        color: mock.terminalDark ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0, 0, 0, 0.5)
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its delegates and components read this file's ids, which Qt 6.4's linter does not follow.)
// The live, clickable picture of a terminal above the Terminal pages: the tab title in
// the title bar, three sample prompts drawn as the compiled prompt prints them, coloured
// command lines, a listing, an error line and a command with its cursor. A click on a
// piece opens its look menu at the first piece that shows its target; a click on the
// screen or the title bar elsewhere opens the window or title-bar menu at that point.
Column {
    id: preview
    required property LookController look
    // The chosen terminal font family; empty: the system's monospaced font.
    property string family
    // The Colors tab, whose hovered scheme is drawn; none: the look's own colours.
    property ColorsController colorsTab: null
    // The tallest the whole picture may be, title bar included.
    property real maxHeight: 400
    readonly property LookPreviewModel model: previewModel
    // The target whose pop-over the press now going on dismissed: that press was the
    // click that closes it, so its piece does not open it again.
    property string closedByPress
    spacing: 8

    LookPreviewModel {
        id: previewModel
        look: preview.look
        family: preview.family
        colorsTab: preview.colorsTab
    }

    // A drawn piece with its light, pointer and, for the first piece of its target, menu.
    component Lit: Item {
        id: lit
        property var target: ({})
        readonly property bool hasTarget: target.kind !== undefined
        readonly property var shown: Follow.follow([previewModel.revision], hasTarget ? previewModel.light(target)
                                                   : {lit: false, open: false, cover: 0, bottomBar: false})
        property bool anchorsMenu: false
        signal clicked()

        Rectangle {
            objectName: "pieceCover"
            anchors.fill: parent
            color: Kit.palette.accent
            opacity: lit.shown.cover
            Behavior on opacity {
                enabled: Kit.durations[Kit.Feedback] > 0
                MotionNumber { motion: Kit.Feedback }
            }
        }
        Rectangle {
            objectName: "pieceBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: Kit.palette.accent
            opacity: lit.shown.bottomBar ? 1 : 0
            Behavior on opacity {
                enabled: Kit.durations[Kit.Feedback] > 0
                MotionNumber { motion: Kit.Feedback }
            }
        }
        // A piece without a target takes the click too: it opens nothing.
        MouseArea {
            property bool closing: false
            anchors.fill: parent
            onPressed: {
                closing = preview.closedByPress !== "" && preview.closedByPress === JSON.stringify(lit.target)
                preview.closedByPress = ""
            }
            onClicked: {
                if (lit.hasTarget && !closing)
                    lit.clicked()
            }
            PointingHand {
                enabled: lit.hasTarget
                onHoverChanged: inside => inside ? previewModel.enter(lit.target) : previewModel.leave(lit.target)
            }
        }
        Loader {
            anchors.fill: parent
            active: lit.anchorsMenu
            sourceComponent: LookMenuHost {
                look: preview.look
                target: lit.target
                onClose: {
                    preview.closedByPress = JSON.stringify(lit.target)
                    // Only for the press going on now.
                    Qt.callLater(() => preview.closedByPress = "")
                }
            }
        }
    }

    // Delegates stay while the counts stay, so a change of colour keeps the open menu's
    // piece (and the menu) in place.
    component Piece: Rectangle {
        id: piece
        required property int index
        required property var pieces
        readonly property var modelData: pieces[index] ?? ({text: "", ink: "transparent", paper: "transparent",
                                                           target: ({}), anchor: false})
        objectName: "previewPiece"
        property string pieceText: modelData.text
        property var target: modelData.target
        width: label.implicitWidth
        height: previewModel.lineHeight
        color: modelData.paper
        Text {
            id: label
            objectName: "pieceLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: piece.modelData.text
            textFormat: Text.PlainText
            color: piece.modelData.ink
            font.family: previewModel.textFont.family
            font.pixelSize: previewModel.textFont.pixelSize
            font.bold: piece.modelData.bold
            font.italic: piece.modelData.italic
            font.underline: piece.modelData.underline
        }
        Lit {
            anchors.fill: parent
            target: piece.modelData.target
            anchorsMenu: piece.modelData.anchor
            onClicked: previewModel.click(piece.modelData.target)
        }
    }

    TerminalWindowFrame {
        id: frame
        objectName: "lookPreviewWindow"
        width: preview.width
        barColor: previewModel.titleBarColor
        titleColor: previewModel.titleTextColor
        borderColor: previewModel.borderColor
        contentColor: previewModel.background
        help: previewModel.help
        liveMark: previewModel.liveMark
        accessory: PreviewingNote {
            objectName: "previewingNote"
            visible: previewModel.previewingNote !== ""
            text: previewModel.previewingNote
            dark: previewModel.dark
        }
        contentHeight: Follow.follow([previewModel.rows], previewModel.screenHeight(preview.maxHeight))
        Accessible.role: Accessible.Graphic
        Accessible.name: previewModel.accessibleLabel
        Accessible.description: previewModel.accessibleHint

        title: MouseArea {
            id: titleBar
            objectName: "previewTitleBar"
            width: parent.width
            height: parent.height
            onClicked: mouse => previewModel.clickTitleBar(mouse.x, mouse.y)
            PointingHand {}
            LookMenuHost {
                look: preview.look
                target: ({kind: "titleBar"})
                atPoint: true
                point: previewModel.titleBarPoint
            }
            Row {
                objectName: "previewTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                clip: implicitWidth > parent.width
                Repeater {
                    model: previewModel.titleRuns.length
                    Item {
                        id: run
                        required property int index
                        readonly property var modelData: previewModel.titleRuns[index] ?? ({text: "", target: ({}),
                                                                                           tooltip: "", opacity: 1})
                        objectName: modelData.target.kind !== undefined ? "titlePiece" : "titleText"
                        property string runText: modelData.text
                        property var target: modelData.target
                        width: runLabel.implicitWidth
                        height: titleBar.height
                        Text {
                            id: runLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: run.modelData.text
                            textFormat: Text.PlainText
                            font: frame.titleFont
                            color: frame.titleColor
                            opacity: run.modelData.opacity
                        }
                        Loader {
                            anchors.fill: parent
                            active: run.modelData.target.kind !== undefined
                            sourceComponent: Lit {
                                target: run.modelData.target
                                anchorsMenu: true
                                onClicked: previewModel.click(run.modelData.target)
                                T.ToolTip.visible: hover.hovered
                                T.ToolTip.delay: 600
                                T.ToolTip.text: run.modelData.tooltip
                                HoverHandler { id: hover }
                            }
                        }
                    }
                }
            }
        }

        content: Flickable {
            id: screen
            objectName: "previewScreen"
            width: frame.width
            height: frame.contentHeight
            clip: true
            contentWidth: Math.max(block.width + 28, frame.width)
            contentHeight: block.height + 28
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollIndicator.vertical: ScrollIndicatorControl {}
            T.ScrollIndicator.horizontal: ScrollIndicatorControl {}

            // Gaps, padding and the space after a line: the window's own menu.
            MouseArea {
                objectName: "previewBackground"
                width: screen.contentWidth
                height: Math.max(screen.contentHeight, screen.height)
                onClicked: mouse => previewModel.clickWindow(mouse.x, mouse.y)
                PointingHand {}
                LookMenuHost {
                    look: preview.look
                    target: ({kind: "window"})
                    atPoint: true
                    point: previewModel.windowPoint
                }
            }
            Column {
                id: block
                objectName: "previewRows"
                x: 14
                y: 14
                Repeater {
                    model: previewModel.rows.length
                    Item {
                        id: line
                        required property int index
                        readonly property var modelData: previewModel.rows[index] ?? ({left: [], right: []})
                        objectName: "previewRow"
                        // Lines never wrap: a long one makes the block wider, and it scrolls.
                        width: Math.max(frame.width - 28,
                                        leftPieces.width + (rightPieces.width > 0 ? 16 + rightPieces.width : 0))
                        height: previewModel.lineHeight
                        Row {
                            id: leftPieces
                            Repeater {
                                model: line.modelData.left.length
                                Piece {
                                    pieces: line.modelData.left
                                }
                            }
                        }
                        Row {
                            id: rightPieces
                            anchors.right: parent.right
                            Repeater {
                                model: line.modelData.right.length
                                Piece {
                                    pieces: line.modelData.right
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Note {
        objectName: "nerdFontNote"
        visible: previewModel.showsNerdNote
        text: previewModel.nerdNote
    }
}

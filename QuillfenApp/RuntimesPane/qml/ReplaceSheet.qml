import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// qmllint disable unqualified
// (The popup's content component reads this file's ids, which Qt 6.4's linter does not follow.)

// The sheet that replaces another version manager, over the window while the pane has a
// replacement: its header, the phase's content (the checklist and sections, the run, why
// it stopped, or the result) and the phase's buttons. It closes by Cancel, Close or Done,
// or by Escape unless a run is under way; however it closes, the replacement goes.
Item {
    id: holder
    required property RuntimesPaneController runtimes
    readonly property ReplaceSheetController flow: runtimes.replacement
    readonly property string phase: flow ? flow.phase : ""
    // The sheet's views keep reading the replacement they were made for while it goes.
    property ReplaceSheetController shown: null

    function follow() {
        if (flow) {
            shown = flow;
            sheet.open();
        } else {
            sheet.close();
        }
    }
    onFlowChanged: follow()
    Component.onCompleted: follow()

    T.Popup {
        id: sheet
        objectName: "replaceSheet"
        parent: T.Overlay.overlay
        modal: true
        dim: true
        width: Math.min(600, parent ? parent.width - 32 : 600)
        height: Math.min(580, parent ? parent.height - 32 : 580)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 0
        focus: true
        closePolicy: holder.phase === "running" ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
        onClosed: holder.runtimes.closeReplacement()
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: Rectangle {
            objectName: "sheetBackground"
            radius: 14
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.edge
        }

        contentItem: FocusScope {
            focus: true
            // Return is the default action of the stopped and done phases.
            Keys.onReturnPressed: {
                if (holder.phase === "stopped" || holder.phase === "done")
                    sheet.close();
            }
            Loader {
                anchors.fill: parent
                active: holder.flow !== null
                sourceComponent: sheetBody
            }
        }
    }

    Component {
        id: sheetBody
        Item {
            id: body
            readonly property ReplaceSheetController flow: holder.shown
            readonly property var primary: flow.primary

            CardHeader {
                id: header
                objectName: "sheetHeader"
                x: 24
                y: 22
                width: body.width - 48
                eyebrow: "Replace with Quillfen"
                title: body.flow.title
                subtitle: body.flow.note
            }
            RowDivider {
                id: topLine
                y: header.y + header.height + 14
                width: body.width
            }
            Flickable {
                id: scroller
                objectName: "sheetScroll"
                anchors.top: topLine.bottom
                anchors.bottom: bottomLine.top
                width: body.width
                clip: true
                contentWidth: width
                contentHeight: phaseContent.height + 48
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: ScrollBarControl {}
                Loader {
                    id: phaseContent
                    objectName: "phaseContent"
                    x: 24
                    y: 24
                    width: scroller.width - 48
                    sourceComponent: body.flow.phase === "reviewing" ? reviewing
                        : body.flow.phase === "running" ? running
                        : body.flow.phase === "stopped" ? stopped : done
                }
            }
            RowDivider {
                id: bottomLine
                anchors.bottom: buttonBar.top
                width: body.width
            }
            Row {
                id: buttonBar
                objectName: "buttonBar"
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.rightMargin: 24
                height: Math.max(cancel.implicitHeight, working.height) + 28
                spacing: 10
                PillButton {
                    id: cancel
                    objectName: "sheetCancel"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "reviewing"
                    text: "Cancel"
                    onClicked: sheet.close()
                }
                // Disabled, the main button still says why on hover.
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "reviewing"
                    width: primary.implicitWidth
                    height: primary.implicitHeight
                    HoverHandler { id: primaryHover }
                    T.ToolTip.visible: primaryHover.hovered && body.primary.help !== ""
                    T.ToolTip.text: body.primary.help
                    PillButton {
                        id: primary
                        objectName: "sheetPrimary"
                        kind: body.primary.destructive ? PillButton.Kind.Destructive : PillButton.Kind.Prominent
                        enabled: body.primary.enabled
                        text: body.primary.label
                        Accessible.description: body.primary.hint
                        onClicked: body.flow.run()
                    }
                }
                Spinner {
                    id: working
                    objectName: "sheetWorking"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "running"
                    Accessible.role: Accessible.Indicator
                    Accessible.name: "Working"
                }
                PillButton {
                    objectName: "sheetBack"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "stopped"
                    text: "Back"
                    Accessible.description: "Shows the versions to install again"
                    onClicked: body.flow.back()
                }
                PillButton {
                    objectName: "sheetClose"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "stopped"
                    kind: PillButton.Kind.Prominent
                    text: "Close"
                    onClicked: sheet.close()
                }
                PillButton {
                    objectName: "sheetDone"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.flow.phase === "done"
                    kind: PillButton.Kind.Prominent
                    text: "Done"
                    onClicked: sheet.close()
                }
            }

            Component {
                id: reviewing
                Column {
                    spacing: 22
                    InstallChecklist { flow: body.flow }
                    GlobalsSection {
                        visible: body.flow.globals.length > 0
                        flow: body.flow
                    }
                    ShellLinesSection { flow: body.flow }
                    RemovalSection { flow: body.flow }
                }
            }
            Component {
                id: running
                RunView { step: body.flow.step }
            }
            Component {
                id: stopped
                Column {
                    id: stoppedView
                    objectName: "stoppedView"
                    spacing: 10
                    readonly property color systemGreen: Kit.palette.dark ? "#30D158" : "#34C759"
                    FailureNote {
                        objectName: "stopFailure"
                        title: body.flow.stop.title ?? ""
                        detail: body.flow.stop.message ?? ""
                        collapsed: true
                    }
                    SummaryLine {
                        objectName: "keptInstalls"
                        visible: (body.flow.stop.installed ?? "") !== ""
                        symbol: "checkmark.circle.fill"
                        color: stoppedView.systemGreen
                        text: body.flow.stop.installed ?? ""
                    }
                }
            }
            Component {
                id: done
                DoneView { flow: body.flow }
            }
        }
    }
}

import QtQuick
import Quillfen.Kit

// The standard box of a failed operation: a warning symbol, the title, the detail (short,
// or two lines with "Details", or hidden while collapsed) and the actions "Try Again"
// (with canRetry), the fold button, "Copy Details" and "Report…".
Rectangle {
    id: note
    property string title
    property string detail
    property bool collapsed: false
    property bool canRetry: false
    signal retry()
    // Whether the user unfolded the detail; starts folded whenever the note is made.
    property bool expanded: false

    readonly property color systemRed: Kit.palette.dark ? "#FF453A" : "#FF3B30"

    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    radius: 14
    color: Qt.rgba(systemRed.r, systemRed.g, systemRed.b, 0.1)
    border.width: 1
    border.color: Qt.rgba(systemRed.r, systemRed.g, systemRed.b, 0.3)
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    FailureReport {
        id: report
        title: note.title
        detail: note.detail
        collapsed: note.collapsed
        expanded: note.expanded
        canRetry: note.canRetry
    }

    FontMetrics {
        id: detailMetrics
        font: Kit.regular12
    }

    Row {
        id: content
        x: 12
        y: 12
        width: note.width - 24
        spacing: 8

        Symbol {
            id: warning
            objectName: "failureSymbol"
            // On the title's first baseline.
            y: titleText.baselineOffset - height * 0.85
            name: "exclamationmark.triangle.fill"
            color: note.systemRed
            pointSize: 13
        }

        Column {
            width: content.width - warning.width - content.spacing
            spacing: 4

            Text {
                id: titleText
                objectName: "failureTitle"
                width: parent.width
                text: note.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.semibold13
                color: Kit.palette.ink
            }

            TextEdit {
                id: detailText
                objectName: "failureDetail"
                readonly property real allLines: contentHeight
                readonly property real someLines: Math.min(contentHeight, report.detailLines * detailMetrics.lineSpacing)
                visible: report.showsDetail
                width: parent.width
                height: report.detailLines === 0 ? allLines : someLines
                clip: true
                text: report.details
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Kit.regular12
                color: Kit.palette.muted
                selectionColor: Kit.palette.accent
                selectedTextColor: Kit.palette.onAccent
                Behavior on height {
                    enabled: Kit.durations[Kit.Fold] > 0
                    MotionNumber { motion: Kit.Fold }
                }
            }

            Row {
                objectName: "failureActions"
                topPadding: 2
                spacing: 14
                LinkButton {
                    objectName: "tryAgain"
                    visible: report.canRetry
                    text: "Try Again"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    onClicked: note.retry()
                }
                LinkButton {
                    objectName: "foldDetails"
                    visible: report.foldTitle !== ""
                    text: report.foldTitle
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    onClicked: note.expanded = !note.expanded
                }
                LinkButton {
                    objectName: "copyDetails"
                    text: "Copy Details"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    onClicked: report.copyDetails()
                }
                LinkButton {
                    objectName: "reportProblem"
                    text: "Report…"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    onClicked: report.report()
                }
            }
        }
    }
}

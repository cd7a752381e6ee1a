import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// One installed version: fold button, version and tags, the working spinner, and the
// default and remove buttons; unfolded, the checks it passed and its folder.
Column {
    id: row
    required property RuntimesPaneController runtimes
    required property string tool
    required property bool isXcode
    required property var runtime
    // Kept by the detail by version, so they outlive this row being made again when the
    // model changes.
    property bool expanded: false
    property bool confirming: false
    signal fold(bool open)
    signal confirm(bool open)

    objectName: "versionRow-" + runtime.version
    spacing: 6
    topPadding: 8
    bottomPadding: 8

    Item {
        width: row.width
        height: Math.max(line.implicitHeight, buttons.implicitHeight)
        Row {
            id: line
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            FoldChevron {
                objectName: "foldButton"
                anchors.verticalCenter: parent.verticalCenter
                isOpen: row.expanded
                duration: Kit.durations[Kit.Fold]
                Accessible.role: Accessible.Button
                Accessible.name: row.expanded ? row.runtime.foldHide : row.runtime.foldShow
                TapHandler { onTapped: row.fold(!row.expanded) }
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: row.runtime.version
                TextEdit {
                    objectName: "versionText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.runtime.version
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    font: Kit.medium13
                    color: Kit.palette.ink
                }
                VersionTag {
                    objectName: "defaultTag"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.runtime.isDefault
                    text: "Default"
                    prominent: true
                }
                VersionTag {
                    objectName: "ltsTag"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.runtime.lts !== ""
                    text: row.runtime.lts
                }
                Symbol {
                    objectName: "verifiedShield"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.runtime.verified.length > 0
                    name: "checkmark.shield.fill"
                    pointSize: 13
                    color: Kit.palette.dark ? "#30D158" : "#34C759"
                    Accessible.name: "Verified"
                    HoverHandler { id: shieldHover }
                    T.ToolTip.visible: shieldHover.hovered
                    T.ToolTip.text: "Checked before it was installed; the arrow on the left shows the checks"
                }
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Spinner {
                objectName: "workingSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.runtime.working
                Accessible.name: "Working"
            }
            XcodeSimulatorsButton {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isXcode
                runtimes: row.runtimes
                xcode: row.runtime.version
            }
            PillButton {
                objectName: "defaultButton"
                visible: row.runtime.defaultTitle !== ""
                enabled: !row.runtime.working
                text: row.runtime.defaultTitle
                Accessible.name: row.runtime.defaultLabel
                T.ToolTip.visible: hovered && row.runtime.defaultHelp !== ""
                T.ToolTip.text: row.runtime.defaultHelp
                onClicked: row.runtimes.setDefault(row.tool, row.runtime.version)
            }
            PillButton {
                objectName: "removeButton"
                enabled: !row.runtime.working
                text: "Remove…"
                Accessible.name: row.runtime.removeLabel
                onClicked: row.confirm(true)
            }
        }
    }

    VerifiedList {
        objectName: "verifiedList"
        visible: row.expanded
        x: 26
        width: row.width - 26
        checks: row.runtime.verified
        path: row.runtime.pathShown
        pathLabel: row.runtime.pathLabel
    }

    RemoveConfirmation {
        open: row.confirming
        title: row.runtime.removeTitle
        message: row.runtime.removeMessage
        onRemove: row.runtimes.remove(row.tool, row.runtime.version)
        onClosed: row.confirm(false)
    }
}

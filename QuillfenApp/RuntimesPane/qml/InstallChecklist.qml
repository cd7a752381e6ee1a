pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The versions the replaced manager holds, by tool, each with its tick.
SheetSection {
    id: section
    required property ReplaceSheetController flow
    readonly property var checklist: flow.checklist

    objectName: "installChecklist"
    title: "Install with Quillfen"

    Note {
        objectName: "noVersions"
        visible: section.checklist.emptyNote !== ""
        padded: true
        text: section.checklist.emptyNote
    }
    Repeater {
        model: section.checklist.groups
        delegate: Column {
            id: group
            required property var modelData
            objectName: "checkGroup-" + modelData.tool
            width: section.width
            spacing: 2
            Row {
                spacing: 6
                Accessible.role: Accessible.Heading
                Accessible.name: group.modelData.title
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: group.modelData.symbol
                    pointSize: 13
                    color: group.modelData.tint ?? Kit.palette.accent
                }
                Text {
                    objectName: "groupTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: group.modelData.title
                    textFormat: Text.PlainText
                    font: Kit.semibold13
                    color: Kit.palette.ink
                }
            }
            FailureNote {
                objectName: "releasesFailure"
                visible: group.modelData.failure !== ""
                title: group.modelData.failureTitle ?? ""
                detail: group.modelData.failure
                collapsed: true
                canRetry: true
                onRetry: section.flow.retryReleases(group.modelData.tool)
            }
            Repeater {
                model: group.modelData.rows
                delegate: VersionCheckRow {
                    required property var modelData
                    width: group.width
                    version: modelData
                    onEdited: on => section.flow.setChecked(modelData.index, on)
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// One runtime in detail: the header card with its default, an install under way, the
// last failure and the warnings; the installed versions; the published releases.
Column {
    id: view
    required property RuntimesPaneController runtimes
    required property var entry
    signal openManagers()
    readonly property color systemRed: Kit.palette.dark ? "#FF453A" : "#FF3B30"
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"

    // The rows' fold and confirmation by version, for this tool only.
    property var expanded: ({})
    property string confirming: ""
    readonly property string tool: entry.tool
    onToolChanged: {
        expanded = {};
        confirming = "";
    }

    objectName: "languageDetail"
    spacing: 16
    bottomPadding: 24

    Card {
        objectName: "headerCard"
        glass: true
        Column {
            width: parent.width
            spacing: 10
            Row {
                spacing: 14
                IconTile {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 52
                    IconTileSymbol {
                        size: 52
                        name: view.entry.symbol
                        color: view.entry.tint
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text {
                        objectName: "detailName"
                        text: view.entry.name
                        textFormat: Text.PlainText
                        font: Kit.bold20
                        color: Kit.palette.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        objectName: "defaultLine"
                        text: view.entry.defaultLine
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Kit.palette.muted
                    }
                }
            }
            InstallProgressView {
                objectName: "installProgress"
                visible: view.entry.installing
                title: view.entry.progressTitle ?? ""
                fraction: view.entry.fraction ?? 0
                message: view.entry.progressMessage ?? ""
                spoken: view.entry.spokenProgress ?? ""
            }
            FailureNote {
                objectName: "actionFailure"
                visible: (view.entry.error ?? "") !== "" && view.entry.failureTitle !== ""
                title: view.entry.failureTitle ?? ""
                detail: view.entry.error ?? ""
                collapsed: true
                canRetry: true
                onRetry: view.runtimes.retry(view.entry.tool)
            }
            ErrorNote {
                objectName: "plainError"
                visible: (view.entry.error ?? "") !== "" && view.entry.failureTitle === ""
                text: view.entry.error ?? ""
                symbol: "exclamationmark.triangle.fill"
                color: view.systemRed
            }
            ErrorNote {
                objectName: "pinWarning"
                visible: view.entry.pinWarning !== ""
                text: view.entry.pinWarning
                symbol: "questionmark.circle.fill"
                color: view.systemOrange
            }
            Row {
                objectName: "managersHint"
                visible: view.entry.managersHint !== ""
                width: parent.width
                spacing: 8
                ErrorNote {
                    width: parent.width - review.width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.entry.managersHint
                    symbol: "arrow.triangle.swap"
                    color: view.systemOrange
                }
                LinkButton {
                    id: review
                    objectName: "reviewManagers"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Review"
                    font: Kit.medium13
                    onClicked: view.openManagers()
                }
            }
            Note {
                objectName: "pinNote"
                visible: view.entry.unavailable === ""
                text: "A project folder can ask for its own version; everywhere else the default is used."
                HoverHandler { id: noteHover }
                T.ToolTip.visible: noteHover.hovered
                T.ToolTip.text: view.entry.pinFilesHelp
            }
        }
    }

    Card {
        objectName: "versionsCard"
        visible: view.entry.versions.length > 0
        Column {
            id: versionList
            width: parent.width
            spacing: 4
            Eyebrow {
                objectName: "versionsCaption"
                text: view.entry.versionsCaption
            }
            Repeater {
                model: view.entry.versions
                delegate: Column {
                    id: entryColumn
                    required property var modelData
                    required property int index
                    // Named, not `parent`: a row being remade has none for a moment.
                    width: versionList.width
                    RowDivider { visible: entryColumn.index > 0; width: entryColumn.width }
                    VersionRow {
                        width: entryColumn.width
                        runtimes: view.runtimes
                        tool: view.entry.tool
                        isXcode: view.entry.isXcode
                        runtime: entryColumn.modelData
                        expanded: view.expanded[entryColumn.modelData.version] === true
                        confirming: view.confirming === entryColumn.modelData.version
                        onFold: open => {
                            const next = Object.assign({}, view.expanded);
                            next[entryColumn.modelData.version] = open;
                            view.expanded = next;
                        }
                        onConfirm: open => view.confirming = open ? entryColumn.modelData.version : ""
                    }
                }
            }
        }
    }

    Card {
        objectName: "accountCard"
        visible: view.entry.isXcode
        Column {
            width: parent.width
            spacing: 4
            Eyebrow { text: "Account" }
            XcodeExtras {
                visible: view.entry.isXcode
                runtimes: view.runtimes
            }
        }
    }

    ReleasesCard {
        visible: view.entry.unavailable === ""
        runtimes: view.runtimes
        tool: view.entry.tool
    }

    Card {
        objectName: "unavailableCard"
        visible: view.entry.unavailable !== ""
        CardHeader {
            width: parent.width
            eyebrow: "Install"
            title: "Not available on this computer"
            subtitle: view.entry.unavailable
        }
    }
}

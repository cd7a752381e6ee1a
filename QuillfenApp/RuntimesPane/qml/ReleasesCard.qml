pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// The releases the publisher offers, newest first: a filter, eight at a time and 25
// more a press, with "Install" beside each one not installed yet.
Card {
    id: card
    required property RuntimesPaneController runtimes
    required property string tool
    property string filter: ""
    property int limit: 8
    readonly property var list: runtimes.releases(tool, filter, limit, runtimes.revision)

    objectName: "releasesCard"
    onFilterChanged: limit = 8
    onToolChanged: {
        filter = "";
        limit = 8;
        runtimes.loadReleases(tool, false);
    }
    Component.onCompleted: runtimes.loadReleases(tool, false)

    Column {
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: header.implicitHeight
            CardHeader {
                id: header
                width: parent.width - reload.width - 12
                eyebrow: "Install"
                title: "Versions for this computer"
                subtitle: "Newest first."
            }
            CircleIconButton {
                id: reload
                objectName: "reloadReleases"
                anchors.right: parent.right
                symbol: "arrow.clockwise"
                size: 12
                Accessible.name: card.list.reloadLabel
                T.ToolTip.visible: hovered
                T.ToolTip.text: "Ask the publisher again"
                onClicked: card.runtimes.loadReleases(card.tool, true)
            }
        }
        RoundedField {
            id: field
            objectName: "releaseFilter"
            width: parent.width
            text: card.filter
            placeholderText: card.list.placeholder
            Accessible.name: card.list.filterLabel
            onTextEdited: card.filter = text
        }
        LoadingNote {
            objectName: "releasesLoading"
            visible: card.list.state === "loading"
            width: parent.width
            height: Math.max(80, implicitHeight)
            text: "Asking the publisher…"
        }
        FailureNote {
            objectName: "releasesFailure"
            visible: card.list.state === "failed"
            title: card.list.failureTitle ?? ""
            detail: card.list.failure ?? ""
            collapsed: true
            canRetry: true
            onRetry: card.runtimes.loadReleases(card.tool, true)
        }
        Note {
            objectName: "releasesNote"
            visible: card.list.state === "loaded" && card.list.note !== ""
            padded: true
            text: card.list.note ?? ""
        }
        Column {
            id: releaseRows
            objectName: "releaseRows"
            visible: card.list.state === "loaded"
            width: parent.width
            Repeater {
                model: card.list.rows ?? []
                delegate: Column {
                    id: entry
                    required property var modelData
                    // Named, not `parent`: a row being remade has none for a moment.
                    width: releaseRows.width
                    RowDivider {}
                    ReleaseRow {
                        width: entry.width
                        release: entry.modelData
                        busy: card.list.busy
                        onInstall: card.runtimes.install(card.tool, entry.modelData.version)
                    }
                }
            }
            Row {
                objectName: "moreLine"
                visible: card.list.hasMore ?? false
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 2
                spacing: 8
                Text {
                    objectName: "releaseCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.list.countText ?? ""
                    font: Kit.regular12
                    color: Kit.palette.muted
                }
                LinkButton {
                    objectName: "showMore"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.list.moreTitle ?? ""
                    font: Kit.medium13
                    onClicked: card.limit += 25
                }
            }
        }
    }
}

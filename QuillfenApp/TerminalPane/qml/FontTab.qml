pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Font tab: the Nerd Fonts on this computer with a sample line each, the newest
// release's fonts to download, and the chosen font for every terminal at once.
Column {
    id: tab
    required property FontsController model
    property string query: ""
    // Untyped, so its keys are read freely.
    readonly property var sampleColors: model.sample
    readonly property bool twoColumns: model.twoColumns(width)
    signal openApps()
    spacing: 14

    CardHeader {
        width: parent.width
        eyebrow: "Font"
        title: "Draw your terminals in"
        subtitle: "A Nerd Font has letters and the prompt's icons. The terminal above draws with the one picked; the terminals that follow it switch at once."
    }
    Grid {
        id: grid
        objectName: "fontGrid"
        width: parent.width
        columns: tab.twoColumns ? 2 : 1
        columnSpacing: 20
        rowSpacing: 20
        readonly property real cellWidth: tab.twoColumns ? (width - 20) / 2 : width

        Column {
            objectName: "fontList"
            width: grid.cellWidth
            spacing: 8
            Eyebrow { text: "On this computer" }
            // As tall as its rows, up to 300: a few fonts leave no blank under them.
            Flickable {
                objectName: "fontListRows"
                width: parent.width
                height: Math.min(rows.height, 300)
                clip: true
                contentHeight: rows.height
                enabled: tab.model.busy === ""
                Column {
                    id: rows
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: tab.model.fontRows
                        delegate: Rectangle {
                            id: row
                            required property var modelData
                            objectName: "fontRow-" + modelData.title
                            width: rows.width
                            height: rowContent.height + 16
                            radius: 8
                            color: modelData.selected ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.12)
                                                      : hover.hovered ? Kit.palette.secondaryFill : "transparent"
                            border.width: 1
                            border.color: modelData.selected ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.6) : "transparent"
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData.title
                            Accessible.checked: modelData.selected
                            HoverHandler { id: hover }
                            TapHandler { onTapped: tab.model.choose(row.modelData.family) }
                            Row {
                                id: rowContent
                                x: 8
                                y: 8
                                spacing: 10
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14
                                    height: 14
                                    radius: 7
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: row.modelData.selected ? Kit.palette.accent : Kit.palette.muted
                                    Rectangle {
                                        anchors.centerIn: parent
                                        visible: row.modelData.selected
                                        width: 6
                                        height: 6
                                        radius: 3
                                        color: Kit.palette.accent
                                    }
                                }
                                Column {
                                    spacing: 5
                                    width: row.width - 16 - 24
                                    Text {
                                        text: row.modelData.title
                                        font: Kit.medium13
                                        color: Kit.palette.ink
                                    }
                                    Rectangle {
                                        width: parent.width
                                        height: sample.height + 8
                                        radius: 6
                                        color: tab.sampleColors.background
                                        Text {
                                            id: sample
                                            x: 8
                                            y: 4
                                            width: parent.width - 16
                                            elide: Text.ElideRight
                                            textFormat: Text.StyledText
                                            font.family: row.modelData.family !== "" ? row.modelData.family : "monospace"
                                            font.pixelSize: 12
                                            readonly property var c: tab.sampleColors
                                            text: "<font color='" + c["folder"] + "'>" + (row.modelData.family !== "" ? "\uF07B " : "")
                                                  + "~/shop </font><font color='" + c["branch"] + "'>"
                                                  + (row.modelData.family !== "" ? "\uE0A0 " : "") + "main </font><font color='"
                                                  + c["symbol"] + "'>❯ </font><font color='" + c["text"] + "'>a =&gt; b != c 0O1lI</font>"
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Note {
                objectName: "noTextFonts"
                visible: tab.model.noTextFonts
                text: "No Nerd Font with letters yet: get one from the list."
            }
        }
        Column {
            objectName: "downloadList"
            width: grid.cellWidth
            spacing: 8
            Item {
                width: parent.width
                height: search.height
                Eyebrow {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.model.downloadHeader
                }
                RoundedField {
                    id: search
                    objectName: "fontSearch"
                    anchors.right: parent.right
                    width: 150
                    placeholderText: "Search"
                    onTextEdited: tab.query = text
                }
            }
            LoadingNote {
                objectName: "releaseLoading"
                visible: !tab.model.hasRelease && tab.model.releaseError === ""
                width: parent.width
                text: "Looking for the newest Nerd Fonts…"
            }
            FailureNote {
                objectName: "releaseFailure"
                visible: tab.model.releaseError !== ""
                width: parent.width
                title: "Couldn't list the Nerd Fonts"
                detail: tab.model.releaseError
                collapsed: true
                canRetry: true
                onRetry: tab.model.retryRelease()
            }
            Flickable {
                objectName: "downloads"
                visible: tab.model.hasRelease
                width: parent.width
                height: Math.min(downloadRows.height, 300)
                clip: true
                contentHeight: downloadRows.height
                Column {
                    id: downloadRows
                    width: parent.width
                    Repeater {
                        model: tab.model.hasRelease ? tab.model.downloads(tab.query) : []
                        delegate: Column {
                            id: download
                            required property var modelData
                            width: downloadRows.width
                            Item {
                                width: parent.width
                                height: Math.max(titles.height, get.height) + 12
                                TitleStack {
                                    id: titles
                                    y: 6
                                    width: parent.width - 100
                                    title: download.modelData.title
                                    subtitle: download.modelData.subtitle
                                    oneLine: true
                                }
                                PillButton {
                                    id: get
                                    objectName: "get-" + download.modelData.name
                                    anchors.right: parent.right
                                    anchors.rightMargin: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: !download.modelData.installed && tab.model.busy !== download.modelData.name
                                    enabled: tab.model.busy === ""
                                    text: "Get"
                                    Accessible.name: "Get " + download.modelData.name
                                    onClicked: tab.model.install(download.modelData.name)
                                }
                                Text {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: download.modelData.installed && tab.model.busy !== download.modelData.name
                                    text: "✓ Installed"
                                    font: Kit.regular12
                                    color: Kit.palette.muted
                                }
                            }
                            RowDivider {
                                width: parent.width
                                visible: !download.modelData.last
                            }
                        }
                    }
                }
            }
            Note {
                objectName: "noMatch"
                visible: tab.model.hasRelease && tab.model.downloads(tab.query).length === 0
                text: tab.model.noMatch(tab.query)
            }
        }
    }
    RowDivider { width: parent.width }
    Item {
        width: parent.width
        height: Math.max(every.height, useAll.height)
        TitleStack {
            id: every
            objectName: "everyTerminalTitle"
            width: parent.width - useAll.width - apps.width - 48
            title: tab.model.everyTerminalTitle
            subtitle: "Turn it on or off for each app under Apps."
        }
        LinkButton {
            id: apps
            anchors.right: useAll.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Choose Apps…"
            onClicked: tab.openApps()
        }
        PillButton {
            id: useAll
            objectName: "useEveryTerminal"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: PillButton.Kind.Prominent
            text: "Use in Every Terminal"
            enabled: tab.model.canUseInEveryTerminal
            onClicked: tab.model.useInEveryTerminal()
        }
    }
    LoadingNote {
        visible: tab.model.progress !== ""
        text: tab.model.progress
    }
    Note {
        objectName: "fontSummary"
        visible: tab.model.summary !== ""
        text: tab.model.summary
    }
    FailureNote {
        objectName: "fontFailure"
        width: parent.width
        visible: tab.model.error !== ""
        title: "Couldn't set up the font"
        detail: tab.model.error
    }
}

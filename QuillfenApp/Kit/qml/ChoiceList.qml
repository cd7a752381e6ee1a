import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A keyboard-driven list of choices for pop-overs: an optional search field, the entries
// by section, a note when nothing matches, and the key hints. The arrows move the
// highlight (previewing each entry in preview mode), Return or a click chooses, Escape
// closes; a list that goes away in preview mode without a choice asks for `restore`.
FocusScope {
    id: list
    // Objects with id, title and optionally aside, detail, symbol or dot, font, section,
    // isChosen, isAction (see ChoiceListModel). Held by the model alone: a list given by
    // C++ then never becomes JavaScript objects on its way in.
    property alias items: entries.items
    // Empty: no search field, and the list itself takes the keys.
    property string filterPrompt
    property bool previews
    readonly property alias model: entries
    // The width at which the key hints' captions show whole.
    readonly property real footerWidth: entries.footerWidth([move.keysWidth, move.fullCaptionWidth, 0,
                                                             choose.keysWidth, choose.fullCaptionWidth, 0,
                                                             leave.keysWidth, leave.fullCaptionWidth, 0])

    signal chosen(string id)
    signal restore()
    signal close()

    implicitWidth: 280
    implicitHeight: column.implicitHeight
    focus: true

    ChoiceListModel {
        id: entries
        previews: list.previews
        query: search.text
        onChosen: id => list.chosen(id)
        onRestore: list.restore()
        onClose: list.close()
        onKeyedChanged: if (keyedRow >= 0) rows.positionViewAtIndex(keyedRow, ListView.Contain)
    }

    Keys.enabled: list.filterPrompt.length === 0
    Keys.onPressed: event => { event.accepted = entries.handleKey(event.key) }

    Component.onCompleted: {
        entries.show();
        if (entries.scrolls && entries.highlightedRow >= 0)
            rows.positionViewAtIndex(entries.highlightedRow, ListView.Center);
        if (list.filterPrompt.length > 0)
            search.forceActiveFocus();
        else
            list.forceActiveFocus();
    }
    Component.onDestruction: entries.goAway()

    Column {
        id: column
        width: list.width

        Item {
            objectName: "searchHeader"
            visible: list.filterPrompt.length > 0
            width: parent.width
            height: visible ? searchRow.height + 20 + 1 : 0
            Row {
                id: searchRow
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 7
                Symbol {
                    id: glass
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    pointSize: 12
                    weight: Font.Medium
                    color: Kit.palette.faint
                }
                T.TextField {
                    id: search
                    objectName: "search"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - glass.width - parent.spacing
                    placeholderText: list.filterPrompt
                    placeholderTextColor: Kit.palette.faint
                    font: Kit.medium13
                    color: Kit.palette.ink
                    selectionColor: Kit.palette.accent
                    selectedTextColor: Kit.palette.onAccent
                    implicitHeight: Math.max(contentHeight, placeholder.implicitHeight)
                    Keys.onPressed: event => { event.accepted = entries.handleKey(event.key) }
                    Text {
                        id: placeholder
                        visible: !search.length && !search.preeditText
                        text: search.placeholderText
                        font: search.font
                        color: search.placeholderTextColor
                        verticalAlignment: Text.AlignVCenter
                        height: search.height
                        elide: Text.ElideRight
                        width: search.width
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Kit.palette.edge
            }
        }

        ChoiceRowsView {
            id: rows
            objectName: "entries"
            width: parent.width
            controller: entries
        }

        Note {
            objectName: "emptyNote"
            visible: entries.count === 0
            width: parent.width
            leftPadding: 14
            rightPadding: 14
            bottomPadding: 10
            // Set only while shown: a wrapped paragraph laid out at every key costs a filter step.
            text: entries.count === 0 ? entries.emptyNote : ""
        }

        Item {
            objectName: "footer"
            width: parent.width
            height: Math.max(move.height, choose.height, leave.height) + 16
            Accessible.ignored: true
            // Where each hint goes and how much of its caption shows: the layout rules
            // over the measured widths (x and caption width per hint).
            readonly property list<real> places: {
                const least = captionMetrics.advanceWidth("…");
                return entries.footerLayout(width, [move.keysWidth, move.fullCaptionWidth, least,
                                                    choose.keysWidth, choose.fullCaptionWidth, least,
                                                    leave.keysWidth, leave.fullCaptionWidth, least]);
            }
            FontMetrics {
                id: captionMetrics
                font.pixelSize: 11
            }
            ChoiceKeyHint {
                id: move
                objectName: "hint"
                x: parent.places[0]
                captionWidth: parent.places[1]
                anchors.verticalCenter: parent.verticalCenter
                text: list.previews ? "preview" : "move"
                KeyCap { text: "↑" }
                KeyCap { text: "↓" }
            }
            ChoiceKeyHint {
                id: choose
                objectName: "hint"
                x: parent.places[2]
                captionWidth: parent.places[3]
                anchors.verticalCenter: parent.verticalCenter
                text: list.previews ? "apply" : "choose"
                KeyCap { text: "↵" }
            }
            ChoiceKeyHint {
                id: leave
                objectName: "hint"
                x: parent.places[4]
                captionWidth: parent.places[5]
                anchors.verticalCenter: parent.verticalCenter
                text: list.previews ? "restore" : "close"
                KeyCap { text: "esc" }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Kit.palette.edge
            }
        }
    }
}

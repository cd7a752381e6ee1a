import QtQuick
import Quillfen.Kit
import Quillfen.UI.Qt
import Quillfen.PopupPane

// The glyph of one kind: a symbol the popup draws, an emoji or up to two characters,
// or an image of one's own, each stored as soon as it is picked.
GlyphPicker {
    id: picker
    objectName: "iconPicker"
    required property PopupPaneController pane
    property string kind
    property string kindTitle
    property string query
    property string text
    property string problem
    // The glyph in effect, read afresh as the style changes.
    readonly property var current: Follow.follow([picker.pane.style], picker.pane.pickerStart(picker.kind))
    property bool started: false
    // Made the first time an image is asked for, by its file, so that its module loads then.
    property QtObject imageDialog: null

    function chooseImage() {
        if (!picker.imageDialog) {
            const dialog = Qt.createComponent("ImageDialog.qml").createObject(picker, {
                title: Qt.binding(() => "Choose an image for the " + picker.kindTitle.toLowerCase() + " icon"),
                nameFilters: picker.pane.imageFilters
            })
            dialog.accepted.connect(() => picker.problem = picker.pane.importIcon(picker.kind, dialog.selectedFile))
            picker.imageDialog = dialog
        }
        picker.imageDialog.open()
    }

    title: picker.kindTitle + " icon"
    modesTitle: "Kind of icon"
    modes: ["Symbol", "Emoji or text", "Image"]

    Component.onCompleted: {
        const start = picker.pane.pickerStart(picker.kind)
        picker.mode = start.mode
        picker.text = start.text
        picker.started = true
    }
    onTextChanged: if (picker.started) picker.pane.setIconText(picker.kind, picker.text)

    SearchableGlyphGrid {
        objectName: "symbolSearch"
        visible: picker.mode === "Symbol"
        prompt: "Search, or type any symbol name"
        query: picker.query
        onQueryChanged: picker.query = query
        matches: function(q) { return picker.pane.symbolMatches(q) }
        nothingFound: function(q) { return "No symbol named \u201C" + q + "\u201D." }
        isSelected: function(name) { return picker.current.mode === "Symbol" && picker.current.glyph === name }
        help: function(name) { return name }
        pick: function(name) { picker.pane.setIconSymbol(picker.kind, name) }
        tile: SymbolItem {
            property var glyph
            property color tint
            width: 22
            height: 22
            name: glyph
            color: tint
            size: 16
        }
    }
    EmojiField {
        objectName: "emojiField"
        visible: picker.mode === "Emoji or text"
        prompt: "Type or paste an emoji, or up to 2 characters"
        text: picker.text
        onTextChanged: picker.text = text
        emoji: picker.pane.emoji
        isSelected: function(item) { return picker.current.mode === "Emoji or text" && picker.current.glyph === item }
        note: "Letters take the icon color; emoji keep their own."
    }
    Column {
        objectName: "imageMode"
        visible: picker.mode === "Image"
        width: parent ? parent.width : 0
        spacing: 10
        Note {
            text: "PNG, JPEG, SVG, GIF, BMP or ICO. Quillfen keeps a small copy, so the original can be moved or deleted. Images keep their own colors."
        }
        Row {
            spacing: 10
            PillButton {
                objectName: "chooseImage"
                anchors.verticalCenter: parent.verticalCenter
                kind: PillButton.Kind.Prominent
                text: "Choose Image\u2026"
                onClicked: picker.chooseImage()
            }
            Row {
                objectName: "imageInUse"
                anchors.verticalCenter: parent.verticalCenter
                visible: picker.current.mode === "Image"
                spacing: 4
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    pointSize: 12
                    color: Kit.palette.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Your image is in use"
                    font: Kit.regular12
                    color: Kit.palette.muted
                }
            }
        }
        FailureNote {
            objectName: "imageProblem"
            visible: picker.problem !== ""
            width: parent.width
            title: "Couldn't use that image"
            detail: picker.problem
        }
    }
}

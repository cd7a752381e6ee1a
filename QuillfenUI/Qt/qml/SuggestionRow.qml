import QtQuick
import QtQuick.Templates as T
import Quillfen.UI.Qt

// One suggestion: kind icon, name with its matched characters, description in a
// column or at the row's end, and a danger marker.
Item {
    id: row
    required property PopupViewState popup
    required property real rowId
    required property string styledName
    required property string description
    required property bool hasDescription
    required property bool dangerous
    required property bool selected
    required property string iconKind
    required property string glyphKind
    required property string glyph
    required property color iconColor
    required property color badgeColor
    required property real glyphSize
    required property real imageInset
    required property string accessibleLabel
    required property real nameWidth
    required property real descriptionWidth
    // Past the list's end, kept for the next longer list: hidden and taking no room.
    required property bool resting
    // The host's wrapper of the popup's parts; none in the live popup.
    property Component partWrapper: null

    readonly property bool showsDescription: popup.showsDescriptions && hasDescription
    readonly property bool columnMode: popup.columnAligned && showsDescription
    readonly property real nameX: popup.showIcons ? 8 + popup.iconSize + 6 : 8
    readonly property real dangerSide: dangerous ? popup.fontSize : 0
    readonly property real contentEnd: width - 8 - (dangerous ? dangerSide + 6 : 0)
    // The name keeps its width before a trailing description gives way.
    readonly property real nameRoom: contentEnd - nameX - (showsDescription && !columnMode ? 6 + 16 + 6 : 0)

    visible: !resting
    height: resting ? 0 : popup.rowHeight
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel
    Accessible.selected: selected

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: row.selected ? row.popup.selectionColor : "transparent"
    }

    KindIconView {
        id: icon
        visible: row.popup.showIcons
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: row.popup.iconSize
        height: row.popup.iconSize
        glyphKind: row.glyphKind
        glyph: row.glyph
        color: row.iconColor
        badgeColor: row.badgeColor
        glyphSize: row.glyphSize
        imageInset: row.imageInset
    }

    Text {
        id: name
        objectName: "name"
        x: row.nameX
        anchors.verticalCenter: parent.verticalCenter
        // Widths come measured with the rows, not from the texts' own sizes: a text that
        // changes in place would lay itself out again while its width is being set.
        width: row.columnMode ? row.popup.nameColumnWidth : Math.max(0, Math.min(row.nameWidth, row.nameRoom))
        text: row.styledName
        textFormat: Text.StyledText
        font: row.popup.nameFont
        color: row.popup.textColor
        elide: row.columnMode ? Text.ElideMiddle : Text.ElideRight
        maximumLineCount: 1
    }

    Text {
        id: descriptionText
        objectName: "description"
        visible: row.showsDescription
        readonly property real start: row.columnMode ? name.x + name.width + 6 + 8 : name.x + name.width + 6 + 16 + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.columnMode ? row.contentEnd - start : Math.min(row.descriptionWidth, row.contentEnd - start))
        x: row.columnMode ? start : row.contentEnd - width
        text: row.showsDescription ? row.description : ""
        textFormat: Text.PlainText
        font: row.popup.descriptionFont
        color: row.popup.descriptionColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // The parts a host's marks wrap.
    readonly property Item iconPart: icon
    readonly property Item namePart: name
    readonly property Item descriptionPart: descriptionText

    // Made only for a dangerous row: most rows are not, and a row is made at each keystroke
    // that adds one. What is loaded reaches the row through its loader, not by the row's id:
    // the linter holds a component to the ids inside it.
    Loader {
        active: row.dangerous
        x: row.showsDescription ? row.width - 8 - width : name.x + name.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: row.dangerSide
        height: row.dangerSide
        sourceComponent: SymbolItem {
            readonly property SuggestionRow owner: parent.parent as SuggestionRow
            objectName: "danger"
            size: owner.dangerSide
            name: "exclamationmark.triangle.fill"
            color: owner.popup.dangerColor
            HoverHandler { id: dangerHover }
            T.ToolTip.visible: dangerHover.hovered
            T.ToolTip.text: "Dangerous"
        }
    }

    // Each part is marked only under a host that wraps them (the settings window's
    // preview): the live popup makes no marks for the rows it adds.
    Loader {
        active: row.partWrapper !== null
        sourceComponent: Item {
            id: marks
            readonly property SuggestionRow row: parent.parent as SuggestionRow
            PopupPartMark {
                wrapper: marks.row ? marks.row.partWrapper : null
                wrapperGiven: true
                parent: marks.row
                active: marks.row.selected
                part: ({ kind: "selection" })
            }
            PopupPartMark {
                wrapper: marks.row ? marks.row.partWrapper : null
                wrapperGiven: true
                parent: marks.row.iconPart
                active: marks.row.popup.showIcons
                part: ({ kind: "icon", iconKind: marks.row.iconKind, row: marks.row.rowId })
            }
            PopupPartMark {
                wrapper: marks.row ? marks.row.partWrapper : null
                wrapperGiven: true
                parent: marks.row.namePart
                part: ({ kind: "name", row: marks.row.rowId })
            }
            PopupPartMark {
                wrapper: marks.row ? marks.row.partWrapper : null
                wrapperGiven: true
                parent: marks.row.descriptionPart
                active: marks.row.showsDescription
                part: ({ kind: "description", row: marks.row.rowId })
            }
        }
    }
}

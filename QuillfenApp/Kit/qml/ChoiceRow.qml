import QtQuick
import Quillfen.Kit

// One entry of a choice list: the rule and header its section asks for, then the row
// with its mark, title, aside, detail and checkmark, highlighted by pointer or keys.
// Positioned by anchors and offsets rather than positioners: a list makes many of these.
Item {
    id: entry
    required property ChoiceListModel controller
    required property string itemId
    required property string title
    required property var aside
    required property var detail
    required property int markKind
    required property string symbol
    required property color dot
    required property font titleFont
    required property var section
    required property bool separator
    required property bool header
    required property bool isChosen
    readonly property bool highlighted: itemId === entry.controller.highlighted
    readonly property real breakHeight: (separator ? 11 : 0) + (header ? heading.height : 0)

    objectName: "entry:" + itemId
    width: ListView.view.width - 12
    height: breakHeight + row.height

    Rectangle {
        objectName: "separator"
        visible: entry.separator
        x: 6
        y: 5
        width: parent.width - 12
        height: 1
        color: Kit.palette.edge
    }
    // The section's eyebrow, written out rather than an Eyebrow: each QML-file instance in
    // a row costs a context of its own, and a list makes many rows.
    Text {
        id: heading
        objectName: "header"
        visible: entry.header
        y: entry.separator ? 11 : 0
        // Laid out only where it shows: an upper-case, spaced caption is dear to lay out.
        text: entry.header ? entry.section ?? "" : ""
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        font.capitalization: Font.AllUppercase
        color: Kit.palette.muted
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 3
        Accessible.role: Accessible.Heading
    }
    Item {
        id: row
        objectName: "row"
        readonly property real verticalPadding: entry.detail !== undefined ? 7 : 5
        y: entry.breakHeight
        width: parent.width
        height: Math.max(mark.implicitHeight, texts.height, check.height) + 2 * verticalPadding
        Accessible.role: Accessible.ListItem
        Accessible.name: entry.title
        Accessible.selected: entry.isChosen
        Accessible.onPressAction: entry.controller.click(entry.itemId)

        // The highlight: ink at 0.07 behind the row. Faded by opacity, so no colour is
        // made per row and per change.
        Rectangle {
            id: fill
            objectName: "fill"
            anchors.fill: parent
            radius: 6
            color: Kit.palette.ink
            opacity: entry.highlighted ? 0.07 : 0
            Behavior on opacity {
                enabled: Kit.durations[Kit.Feedback] > 0
                // The feedback spring, as MotionNumber has it, written out: each QML-file
                // instance in a row costs a context of its own, and a list makes many rows.
                NumberAnimation {
                    duration: Kit.durations[Kit.Feedback]
                    easing.type: Easing.OutCubic
                }
            }
        }
        Rectangle {
            objectName: "bar"
            y: 6
            width: 2.5
            height: Math.max(0, parent.height - 12)
            radius: 1.25
            color: Kit.palette.accent
            // Follows the fill as it fades, so one animation serves both.
            opacity: fill.opacity / 0.07
        }
        ChoiceMarkView {
            id: mark
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.markKind !== ChoiceMarkView.Kind.None
            width: visible ? implicitWidth : 0
            kind: entry.markKind
            symbol: entry.symbol
            dot: entry.dot
        }
        Item {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: mark.visible ? mark.x + mark.width + 9 : 10
            width: check.x - 12 - 9 - x
            height: detailText.visible ? detailText.y + detailText.height : titleText.height
            Text {
                id: titleText
                objectName: "title"
                width: Math.min(implicitWidth, parent.width - (asideText.visible ? asideText.implicitWidth + 6 : 0))
                text: entry.title
                textFormat: Text.PlainText
                font: entry.titleFont
                color: Kit.palette.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: asideText
                objectName: "aside"
                visible: entry.aside !== undefined
                x: titleText.width + 6
                width: Math.min(implicitWidth, parent.width - x)
                anchors.baseline: titleText.baseline
                text: entry.aside ?? ""
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.faint
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: detailText
                objectName: "detail"
                visible: entry.detail !== undefined
                y: titleText.height + 2
                width: parent.width
                text: entry.detail ?? ""
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.muted
                wrapMode: Text.Wrap
            }
        }
        // Always takes its space; drawn only for the chosen entry.
        Symbol {
            id: check
            objectName: "check"
            x: parent.width - 8 - width
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.isChosen
            name: "checkmark"
            pointSize: 11
            weight: Font.Bold
            color: Kit.palette.accent
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            // Only the pointer's own moves: rows scrolling or popping up under a resting
            // pointer leave the keyboard's highlight alone.
            onPositionChanged: if (!entry.highlighted) entry.controller.hover(entry.itemId)
            onClicked: entry.controller.click(entry.itemId)
        }
    }
}

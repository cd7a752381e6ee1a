pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A page's tabs in a capsule: one per entry of `tabs` ({value, title, symbol}) in order,
// the selected one on the accent gradient, which travels between tabs with the state
// spring; Ctrl+Alt+n picks the n-th tab. Picks go to selected(); the owner writes them
// back into `selection`.
Rectangle {
    id: bar
    property var tabs: []
    property string selection
    // Counts by tab value; a tab without one shows no badge.
    property var badges: ({})
    signal selected(string value)

    readonly property int selectedIndex: tabs.findIndex(tab => tab.value === selection)
    // Read again as each tab is made: the repeater counts its tabs before it makes them.
    readonly property Item selectedTab: repeater.made >= 0 && selectedIndex >= 0 ? repeater.itemAt(selectedIndex) : null

    width: implicitWidth
    height: implicitHeight
    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Kit.palette.secondaryFill
    border.width: 1
    border.color: Kit.palette.edge

    Rectangle {
        objectName: "tabHighlight"
        visible: bar.selectedTab !== null
        x: bar.selectedTab ? row.x + bar.selectedTab.x : 0
        y: row.y
        width: bar.selectedTab ? bar.selectedTab.width : 0
        height: row.height
        radius: height / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Kit.palette.buttonTop }
            GradientStop { position: 1; color: Kit.palette.buttonBottom }
        }
        Behavior on x {
            enabled: Kit.durations[Kit.State] > 0
            MotionNumber { motion: Kit.State }
        }
        Behavior on width {
            enabled: Kit.durations[Kit.State] > 0
            MotionNumber { motion: Kit.State }
        }
    }

    Row {
        id: row
        x: 3
        y: 3
        spacing: 2

        Repeater {
            id: repeater
            property int made: 0
            model: bar.tabs
            onItemAdded: made++
            onItemRemoved: made--
            delegate: T.AbstractButton {
                id: tab
                required property var modelData
                required property int index
                readonly property bool isSelected: modelData.value === bar.selection
                readonly property var count: bar.badges[modelData.value]
                readonly property bool hasCount: typeof count === "number"
                readonly property color foreground: isSelected ? Kit.palette.onAccent : Kit.palette.ink
                readonly property string accessibleLabel: PageTabText.label(modelData.title, count)

                objectName: "tab-" + modelData.value
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                font: Kit.semibold13
                Accessible.role: Accessible.PageTab
                Accessible.name: accessibleLabel
                Accessible.selected: isSelected
                onClicked: bar.selected(modelData.value)

                Shortcut {
                    sequence: PageTabText.shortcut(tab.index + 1)
                    enabled: sequence !== ""
                    onActivated: bar.selected(tab.modelData.value)
                }

                contentItem: Row {
                    spacing: 6
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.modelData.symbol
                            pointSize: 13
                            weight: Font.DemiBold
                            color: tab.foreground
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.modelData.title
                            textFormat: Text.PlainText
                            font: tab.font
                            color: tab.foreground
                        }
                    }
                    Text {
                        objectName: "tabBadgeText"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.hasCount
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 1
                        bottomPadding: 1
                        text: tab.hasCount ? String(tab.count) : ""
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: tab.isSelected ? Kit.palette.accent : Kit.palette.onAccent
                        Rectangle {
                            objectName: "tabBadge"
                            anchors.fill: parent
                            z: -1
                            radius: height / 2
                            color: tab.isSelected ? Kit.palette.onAccent : Kit.palette.accent
                        }
                    }
                }
            }
        }
    }
}

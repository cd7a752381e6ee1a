import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.SettingsWindow

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The row of section tabs on a floating capsule; the chosen tab sits on a capsule that
// slides to it, and Ctrl with the tab's digit chooses it.
Item {
    id: bar
    required property SettingsController settings
    readonly property int selectedIndex: settings.sectionIndex
    readonly property Item selectedTab: repeater.count > 0 && selectedIndex >= 0 ? repeater.itemAt(selectedIndex) : null

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + 8

    FloatingCapsule {
        anchors.fill: parent
    }
    Rectangle {
        objectName: "sectionPill"
        visible: bar.selectedTab !== null
        x: bar.selectedTab ? row.x + bar.selectedTab.x : 0
        y: row.y
        width: bar.selectedTab ? bar.selectedTab.width : 0
        height: row.height
        radius: height / 2
        color: Kit.palette.surfaceSoft
        Behavior on x {
            enabled: Kit.durations[Kit.Feedback] > 0
            MotionNumber { motion: Kit.Feedback }
        }
        Behavior on width {
            enabled: Kit.durations[Kit.Feedback] > 0
            MotionNumber { motion: Kit.Feedback }
        }
    }
    Row {
        id: row
        x: 4
        y: 4
        spacing: 2
        Repeater {
            id: repeater
            model: bar.settings.sections
            delegate: T.AbstractButton {
                id: tab
                required property var modelData
                required property int index
                readonly property bool isSelected: modelData.value === bar.settings.section
                objectName: "section-" + modelData.value
                leftPadding: 16
                rightPadding: 16
                topPadding: 7
                bottomPadding: 7
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: isSelected
                onClicked: bar.settings.select(modelData.value)

                // Ctrl stands for Command here.
                Shortcut {
                    sequence: "Ctrl+" + (tab.index + 1)
                    onActivated: bar.settings.select(tab.modelData.value)
                }
                PointingHand {}

                contentItem: Row {
                    spacing: 6
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.modelData.symbol
                        pointSize: 13
                        weight: Font.DemiBold
                        color: tab.isSelected ? Kit.palette.accent : Kit.palette.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.title
                        font: Kit.semibold13
                        color: tab.isSelected ? Kit.palette.accent : Kit.palette.ink
                    }
                }
            }
        }
    }
}

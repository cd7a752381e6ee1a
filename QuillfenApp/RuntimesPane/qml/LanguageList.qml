pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The fifteen runtimes, installed ones first, on a card; the arrow keys move the choice.
Surface {
    id: list
    required property RuntimesPaneController runtimes

    objectName: "languageList"
    cornerRadius: 22
    glass: false
    edge: "transparent"
    shadow: true
    implicitHeight: sections.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Languages"
    Keys.onUpPressed: list.runtimes.moveSelection(true)
    Keys.onDownPressed: list.runtimes.moveSelection(false)

    Column {
        id: sections
        width: list.width
        padding: 8
        spacing: 2
        Repeater {
            model: [{caption: "Installed", rows: list.runtimes.installedRows},
                    {caption: "Not installed", rows: list.runtimes.otherRows}]
            delegate: Column {
                id: section
                required property var modelData
                required property int index
                visible: modelData.rows.length > 0
                width: sections.width - 16
                spacing: 2
                topPadding: index === 1 && list.runtimes.installedRows.length > 0 ? 12 : 0
                Eyebrow {
                    objectName: "caption-" + section.modelData.caption
                    leftPadding: 8
                    topPadding: 4
                    bottomPadding: 4
                    text: section.modelData.caption
                    Accessible.role: Accessible.Heading
                }
                Repeater {
                    model: section.modelData.rows
                    delegate: LanguageRow {
                        required property var modelData
                        entry: modelData
                        width: section.width
                        selected: modelData.tool === list.runtimes.selectedTool
                        onClicked: {
                            list.runtimes.pick(modelData.tool);
                            list.forceActiveFocus();
                        }
                    }
                }
            }
        }
    }
}

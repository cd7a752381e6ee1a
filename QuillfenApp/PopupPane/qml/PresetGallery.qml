import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The popup's colour presets: resting on a tile previews it in the preview above,
// clicking applies it in one change.
Grid {
    id: gallery
    required property PopupPaneController pane
    readonly property int count: Math.max(1, Math.floor((width + 14) / (112 + 14)))
    readonly property real tileWidth: (width - (count - 1) * 14) / count
    columns: count
    columnSpacing: 14
    rowSpacing: 14

    Component.onDestruction: gallery.pane.clearPresetPreview()

    Repeater {
        model: gallery.pane.presetCount
        delegate: PickTile {
            id: tile
            required property int index
            readonly property var modelData: gallery.pane.presets[index]
            objectName: "preset-" + modelData.name
            width: gallery.tileWidth
            title: modelData.name
            spokenTitle: modelData.name + " theme"
            isSelected: modelData.selected
            onHoveringChanged: gallery.pane.hoverPreset(modelData.name, hovering)
            onClicked: gallery.pane.applyPreset(modelData.name)
            PresetSwatch {
                objectName: "presetSwatch"
                width: tile.width
                preset: tile.modelData
                macOSDark: gallery.pane.macOSDark
            }
        }
    }
}

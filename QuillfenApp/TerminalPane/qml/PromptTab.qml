pragma ComponentBehavior: Bound
import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Prompt tab: the gallery of prompts, each drawn in the user's colours and font, and
// under it, unless a ready-made theme is in use, the card that lays out the user's own.
Column {
    id: tab
    required property LookController look
    property FontsController fonts
    readonly property PromptTabModel model: logic
    // Read once per change: every tile looks into it.
    readonly property var tiles: logic.tiles

    spacing: 20

    PromptTabModel {
        id: logic
        look: tab.look
        fonts: tab.fonts
    }

    Card {
        objectName: "galleryCard"
        Column {
            width: parent.width
            spacing: 14
            CardHeader {
                eyebrow: "Style"
                title: "Pick a prompt"
                subtitle: "Each is drawn in your colors and font. Yours can be changed part by part; the others are ready-made, from the prompts people love."
            }
            Grid {
                id: gallery
                objectName: "promptGallery"
                readonly property int count: Math.max(1, Math.floor((width + 14) / (210 + 14)))
                readonly property real tileWidth: (width - (count - 1) * 14) / count
                width: parent.width
                columns: count
                columnSpacing: 14
                rowSpacing: 14
                Repeater {
                    model: tab.tiles.length
                    delegate: PickTile {
                        id: tile
                        required property int index
                        readonly property var modelData: tab.tiles[index] ?? ({title: "", symbol: "", spokenTitle: "", isSelected: false, help: "", lines: []})
                        objectName: "promptTile:" + modelData.title
                        width: gallery.tileWidth
                        title: modelData.title
                        symbol: modelData.symbol
                        spokenTitle: modelData.spokenTitle
                        isSelected: modelData.isSelected
                        help: modelData.help
                        onClicked: logic.chooseTile(index)
                        PromptSwatch {
                            width: tile.width
                            lines: tile.modelData.lines
                            family: logic.swatchFamily
                            background: logic.swatchBackground
                            foreground: logic.swatchForeground
                        }
                    }
                }
            }
            Note {
                objectName: "otherThemeNote"
                visible: text.length > 0
                text: logic.otherThemeNote
            }
            FailureNote {
                objectName: "promptFailure"
                visible: logic.promptError.length > 0
                title: "Couldn't apply the prompt"
                detail: logic.promptError
                collapsed: false
            }
        }
    }

    Card {
        objectName: "designCard"
        visible: logic.showsDesignCard
        PromptDesignCard {
            width: parent.width
            look: tab.look
            logic: tab.model
        }
    }
}

import QtQuick
import Quillfen.UI.Qt

// The selected suggestion's kind, name (beside the list) and full description.
Item {
    id: pane
    required property PopupViewState popup
    required property bool beside
    readonly property real smallSize: Math.round(0.78 * popup.fontSize)

    // Meets the popup's border rather than running under it: below the list it leaves the
    // sides, beside it the top and, with no footer under the pane, the bottom.
    Rectangle {
        objectName: "detailsSeparator"
        x: pane.beside ? 0 : 1
        y: pane.beside ? 1 : 0
        width: pane.beside ? 1 : pane.width - 2
        height: pane.beside ? pane.height - (pane.popup.showHints ? 1 : 2) : 1
        color: pane.popup.separatorColor
    }

    Column {
        visible: pane.popup.hasSelection
        x: 10
        y: 7
        width: pane.width - 20
        height: pane.height - 14
        clip: true
        spacing: pane.beside ? 6 : 2

        Row {
            spacing: 8
            Text {
                objectName: "detailsTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: pane.popup.detailsTitle
                textFormat: Text.PlainText
                font.family: pane.popup.systemFamily
                font.pixelSize: pane.smallSize
                font.weight: Font.DemiBold
                font.letterSpacing: 0.5
                color: pane.popup.detailsTitleColor
            }
            Row {
                objectName: "detailsDanger"
                visible: pane.popup.detailsDangerous
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                SymbolItem {
                    anchors.verticalCenter: parent.verticalCenter
                    width: pane.smallSize
                    height: pane.smallSize
                    size: pane.smallSize
                    name: "exclamationmark.triangle.fill"
                    color: pane.popup.dangerColor
                }
                Text {
                    text: "Dangerous"
                    font.family: pane.popup.systemFamily
                    font.pixelSize: pane.smallSize
                    font.weight: Font.DemiBold
                    color: pane.popup.dangerColor
                }
            }
        }
        Text {
            objectName: "detailsName"
            visible: pane.beside
            width: parent.width
            text: pane.popup.detailsName
            textFormat: Text.PlainText
            font.family: pane.popup.fontFamily
            font.pixelSize: pane.popup.fontSize
            font.bold: true
            color: pane.popup.textColor
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "detailsText"
            width: parent.width
            text: pane.popup.detailsText
            textFormat: Text.PlainText
            font.family: pane.popup.detailsMonospaced ? pane.popup.fontFamily : pane.popup.systemFamily
            font.pixelSize: pane.popup.fontSize - 1
            color: pane.popup.detailsHasDescription
                   ? Qt.rgba(pane.popup.textColor.r, pane.popup.textColor.g, pane.popup.textColor.b, pane.popup.textColor.a * 0.85)
                   : pane.popup.descriptionColor
            wrapMode: Text.Wrap
            maximumLineCount: pane.beside ? 1000 : 2
            elide: Text.ElideRight
        }
    }

    PopupPartMark {
        part: ({ kind: "details" })
    }
}

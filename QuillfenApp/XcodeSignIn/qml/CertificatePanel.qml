import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// qmllint disable unqualified
// (The popup's content component reads this file's ids, which Qt 6.4's linter does not follow.)

// The page's certificate chain, leaf first: each certificate's subject, issuer, validity
// and fingerprint, as the server presented them.
T.Popup {
    id: panel
    property var chain: []

    objectName: "certificatePanel"
    parent: T.Overlay.overlay
    modal: true
    width: Math.min(520, parent ? parent.width - 40 : 520)
    height: Math.min(440, parent ? parent.height - 40 : 440)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 16
    closePolicy: T.Popup.CloseOnEscape
    background: Rectangle {
        radius: 12
        color: Kit.palette.surface
        border.width: 1
        border.color: Kit.palette.edge
    }

    contentItem: Loader {
        sourceComponent: body
    }

    Component {
        id: body
        Column {
        spacing: 10
        MenuHeader {
            width: parent.width
            title: "Certificate"
            PillButton {
                objectName: "closeCertificate"
                text: "Done"
                kind: PillButton.Kind.Prominent
                onClicked: panel.close()
            }
        }
        Flickable {
            width: parent.width
            height: panel.availableHeight - y
            clip: true
            contentHeight: chainColumn.height
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBarControl {}
            Column {
                id: chainColumn
                width: panel.availableWidth
                spacing: 12
                Repeater {
                    model: panel.chain
                    Column {
                        id: entry
                        required property var modelData
                        width: panel.availableWidth
                        spacing: 2
                        Text {
                            objectName: "certificateSummary"
                            text: entry.modelData.summary
                            font: Kit.semibold13
                            color: Kit.palette.ink
                        }
                        Repeater {
                            model: [["Subject", entry.modelData.subject], ["Issuer", entry.modelData.issuer],
                                    ["Valid", entry.modelData.validity], ["SHA-256", entry.modelData.sha256]]
                            Text {
                                required property var modelData
                                objectName: "certificateField"
                                width: entry.width
                                wrapMode: Text.WrapAnywhere
                                text: modelData[0] + ": " + modelData[1]
                                font: Kit.regular12
                                color: Kit.palette.muted
                            }
                        }
                    }
                }
            }
        }
    }
}
}

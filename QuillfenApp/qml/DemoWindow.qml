import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Quillfen.App

Window {
    id: root
    title: "Quillfen Demo"
    width: 680
    height: 380
    minimumWidth: 420
    minimumHeight: 240
    visible: false
    color: systemPalette.window

    required property DemoShell demo

    SystemPalette { id: systemPalette }

    readonly property font shellFont: Qt.font({ family: "monospace", pixelSize: 14 })
    readonly property color secondary: Qt.rgba(systemPalette.windowText.r, systemPalette.windowText.g, systemPalette.windowText.b, 0.6)

    onActiveChanged: if (!active) root.demo.resignedKey()
    onClosing: root.demo.closed()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: root.secondary
            text: "Type a command as in a terminal, e.g. git ch or npm run. Tab, ↑ ↓, Return and Esc work as in zsh with Quillfen. Commands are listed here, never run. The popup uses your Quillfen settings."
        }
        Item { Layout.fillHeight: true }
        TextEdit {
            objectName: "transcript"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: root.shellFont
            color: root.secondary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: "~ $"
                font: root.shellFont
                color: systemPalette.windowText
            }
            TextInput {
                id: field
                objectName: "field"
                Layout.fillWidth: true
                font: root.shellFont
                color: systemPalette.windowText
                focus: true
                clip: true
                onTextChanged: root.demo.textChanged()
                onCursorPositionChanged: root.demo.selectionChanged()
                Keys.onPressed: (event) => {
                    const names = { [Qt.Key_Tab]: "insertTab", [Qt.Key_Up]: "moveUp", [Qt.Key_Down]: "moveDown",
                                    [Qt.Key_Escape]: "cancelOperation", [Qt.Key_Return]: "insertNewline",
                                    [Qt.Key_Enter]: "insertNewline" }
                    const name = names[event.key]
                    event.accepted = name !== undefined && root.demo.command(name)
                }
                Text {
                    text: "git ch"
                    font: root.shellFont
                    color: root.secondary
                    visible: field.text.length === 0
                }
            }
        }
    }
}

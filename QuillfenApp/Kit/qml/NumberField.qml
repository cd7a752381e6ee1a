import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A small field for typing a number. Return, or leaving the field after typing, commits:
// the number, clamped into the range, goes to edited(); text that is no number snaps back
// to the current value. The owner writes edited values back into `value`.
FieldChrome {
    id: field
    property string title
    property real value
    property real lowerBound: 0
    property real upperBound: 1
    property string unit
    signal edited(real newValue)
    // Whether the user typed since the text last showed the value: only then does leaving
    // commit, so a stored 1.5 shown as 2 is not read back as 2.
    property bool typed: false

    function commit() {
        typed = false;
        const stored = ValueEditing.committed(input.text, lowerBound, upperBound);
        if (!isNaN(stored))
            edited(stored);
        input.text = ValueEditing.integerText(value);
    }

    focused: input.activeFocus
    verticalPadding: 3
    T.ToolTip.visible: hover.hovered
    T.ToolTip.delay: 600
    T.ToolTip.text: ValueEditing.hint(lowerBound, upperBound)

    // Outside changes show unless the user is typing.
    onValueChanged: {
        if (!input.activeFocus)
            input.text = ValueEditing.integerText(value);
    }

    Row {
        spacing: 3
        T.TextField {
            id: input
            objectName: "numberInput"
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            padding: 0
        implicitHeight: contentHeight
            horizontalAlignment: TextInput.AlignRight
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Kit.palette.ink
            selectionColor: Kit.palette.accent
            selectedTextColor: Kit.palette.onAccent
            Accessible.name: field.title
            Component.onCompleted: text = ValueEditing.integerText(field.value)
            onTextEdited: field.typed = true
            onAccepted: field.commit()
            onActiveFocusChanged: {
                if (!activeFocus && field.typed)
                    field.commit();
            }
        }
        Text {
            objectName: "numberUnit"
            anchors.verticalCenter: parent.verticalCenter
            visible: field.unit !== ""
            text: field.unit
            font: Kit.regular12
            color: Kit.palette.muted
        }
    }

    HoverHandler {
        id: hover
    }
}

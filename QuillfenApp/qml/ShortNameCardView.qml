import QtQuick
import Quillfen.Kit
import Quillfen.App

// The short command name: the field, Apply, the line that says what the check found,
// and the failure of the last apply.
Column {
    id: view
    required property ShortNameCard card

    spacing: 10

    CardHeader {
        objectName: "shortNameHeader"
        width: view.width
        eyebrow: "Command"
        title: "Short name"
        subtitle: view.card.subtitle
    }

    Row {
        spacing: 10

        TextBox {
            id: field
            objectName: "shortNameField"
            anchors.verticalCenter: parent.verticalCenter
            title: view.card.placeholder
            text: view.card.draft
            textWidth: 140
            onEdited: newText => view.card.draft = newText
            Keys.onReturnPressed: view.card.submit()
            Keys.onEnterPressed: view.card.submit()
        }

        PillButton {
            objectName: "shortNameApply"
            anchors.verticalCenter: parent.verticalCenter
            kind: PillButton.Kind.Prominent
            text: "Apply"
            enabled: view.card.canApply
            onClicked: view.card.apply()
        }
    }

    LoadingNote {
        objectName: "shortNameChecking"
        visible: view.card.statusView === 0
        text: view.card.statusText
    }

    Note {
        objectName: "shortNameNote"
        width: view.width
        visible: view.card.statusView === 1
        text: view.card.statusText
    }

    ErrorNote {
        objectName: "shortNameVerdict"
        visible: view.card.statusView === 2
        text: view.card.statusText
        symbol: view.card.statusSymbol
        color: view.card.statusColor === "" ? "transparent" : view.card.statusColor
    }

    FailureNote {
        objectName: "shortNameFailure"
        width: view.width
        visible: view.card.applyError !== ""
        title: "Couldn't set the short name"
        detail: view.card.applyError
    }
}

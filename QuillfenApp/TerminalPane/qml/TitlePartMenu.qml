import QtQuick
import Quillfen.TerminalPane

// qmllint disable unqualified
// Not built yet: the look menu shows its empty frame for this editor.
Column {
    required property LookController look
    required property string partId
}

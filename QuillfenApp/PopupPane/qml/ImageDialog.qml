import QtQuick
import QtQuick.Dialogs

// The icon picker's file dialog, made by the picker the first time it is asked for: the
// dialogs' module, and the controls and style it brings, stay out of the settings window
// that never opens it.
FileDialog {
    objectName: "imageDialog"
    fileMode: FileDialog.OpenFile
}

import QtQuick
import QtQuick.Controls

// The tip a HelpTip shows, drawn as the desktop's tips are. A file of its own, made at the
// first tip: Qt Quick Controls, which draw it, load then, not with every page of help.
ToolTip {
    delay: 600
}

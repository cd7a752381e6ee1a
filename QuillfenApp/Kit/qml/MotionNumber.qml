import QtQuick
import Quillfen.Kit

// A number animated with one of the kit's springs. Its Behavior is enabled while
// Kit.durations[motion] > 0, so a change jumps when motion is reduced or switched off.
NumberAnimation {
    property int motion: Kit.State
    duration: Kit.durations[motion]
    easing.type: Easing.OutCubic
}

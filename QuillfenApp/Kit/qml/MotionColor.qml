import QtQuick
import Quillfen.Kit

// A colour animated with one of the kit's springs (see MotionNumber).
ColorAnimation {
    property int motion: Kit.Recolor
    duration: Kit.durations[motion]
    easing.type: Easing.OutCubic
}

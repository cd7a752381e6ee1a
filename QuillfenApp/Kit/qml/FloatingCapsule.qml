import QtQuick
import Quillfen.Kit

// The frosted capsule under the top bar's controls.
Surface {
    cornerRadius: height / 2
    glass: true
    shadowBlur: 14
    shadowOffset: 6
}

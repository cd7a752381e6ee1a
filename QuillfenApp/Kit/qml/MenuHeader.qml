import QtQuick
import Quillfen.Kit

// The heading row of a pop-over menu: a title (and a subtitle when there is one) with
// its control (the children) at the trailing end.
SettingRow {
    titleFont: Kit.semibold15
    isHeader: true
}

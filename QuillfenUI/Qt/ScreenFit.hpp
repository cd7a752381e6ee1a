#pragma once
#include <QRect>

class QScreen;
class QWindow;

namespace quillfen::ui {

// The part of a screen that windows may cover: Qt's available geometry, cut to the
// desktop's work area (_NET_WORKAREA of the current desktop) where the X server has one,
// since Qt leaves the panels' struts out on some desktops.
QRect freeArea(QScreen& screen);

// A window frame moved and shrunk into an area: first its size is cut to the area's,
// then its near edges are moved into the area and last its far ones, so the right and
// bottom limits win.
QRect fitRect(const QRect& frame, const QRect& area);

// A shown window's geometry as the X server has it now, which a move or resize by the user
// or the window manager changes before Qt hears of it; else Qt's.
QRect shownGeometry(QWindow& window);

// Moves and shrinks the window so its frame, title bar included, lies inside its screen's
// free area (the primary screen's when it has none), lowering its least size where the
// area is smaller; a window that lies inside already is not moved.
void fitOnScreen(QWindow& window);

} // namespace quillfen::ui

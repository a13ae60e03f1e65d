#pragma once

#include <QPoint>

class QMenu;
class QWidget;

namespace quenlo::toolkit {

// How a popup menu stands to the button that opens it: its top-left corner lies at the button's
// top-left corner moved by `offset` (a negative y opens it above the button). With itemHeight > 0
// every item is that high; with padding >= 0 the menu keeps that much room around its items.
struct MenuPlacement {
    QPoint offset{};
    int itemHeight = 0;
    int padding = -1;
};

// Gives the menu the item height and padding of `placement` (a style sheet on the menu).
void applyMenuSizes(QMenu& menu, const MenuPlacement& placement);

// The screen position of the menu's top-left corner for `button`.
QPoint menuPosition(const QWidget& button, QPoint offset);

// Sizes the menu and opens it at its place beside `button` (not waiting for a choice). The
// platform may still move it to keep it on the screen.
void popupMenuFrom(QMenu& menu, const QWidget& button, const MenuPlacement& placement);

}  // namespace quenlo::toolkit

#include "toolkit/popup_menu.h"

#include <QMenu>
#include <QWidget>

namespace quenlo::toolkit {

void applyMenuSizes(QMenu& menu, const MenuPlacement& placement) {
    QString sheet;
    if (placement.padding >= 0)
        sheet += QStringLiteral("QMenu{padding:%1px;}").arg(placement.padding);
    if (placement.itemHeight > 0)
        sheet +=
            QStringLiteral("QMenu::item{height:%1px;padding:0 12px;}").arg(placement.itemHeight);
    menu.setStyleSheet(sheet);
}

QPoint menuPosition(const QWidget& button, QPoint offset) {
    return button.mapToGlobal(offset);
}

void popupMenuFrom(QMenu& menu, const QWidget& button, const MenuPlacement& placement) {
    applyMenuSizes(menu, placement);
    menu.popup(menuPosition(button, placement.offset));
}

}  // namespace quenlo::toolkit

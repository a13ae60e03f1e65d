/*
 * Makes a glyph button whose click looks up the page's navigator at that moment, so the page may
 * be placed in one after the button is made.
 */
#include "pages/browse/back_arrow.h"

#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QToolButton>

namespace quenlo::pages::browse {

QToolButton* makeBackArrow(QWidget* page, QWidget* parent) {
    QToolButton* back = toolkit::makeGlyphButton(toolkit::IconRole::Back, 22, parent);
    back->setObjectName(QStringLiteral("appBarBack"));
    // The page is the connection's context: once it is destroyed the handler no longer runs, even
    // if the button lives on under another parent.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (auto* navigator = toolkit::Navigator::of(page)) navigator->maybePop();
    });
    return back;
}

}  // namespace quenlo::pages::browse

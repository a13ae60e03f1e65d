#include "pages/player/player_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace quenlo::pages::player {

namespace {

// The controls of the sheet that Tab reaches, in the window's focus order.
QList<QWidget*> tabControls(QWidget* sheet) {
    QList<QWidget*> controls;
    for (QWidget* w = sheet->nextInFocusChain(); w != nullptr && w != sheet;
         w = w->nextInFocusChain()) {
        if (sheet->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(sheet) && w->focusProxy() == nullptr)
            controls << w;
    }
    return controls;
}

}  // namespace

PlayerSheet::PlayerSheet(QWidget* content, QWidget* page, bool fromKeyboard)
    : QWidget(page), m_card(new QWidget(this)), m_content(content) {
    setObjectName(QStringLiteral("playerSheet"));
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(QStringLiteral("sheetCard"));
    m_card->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    page->installEventFilter(this);
    place();
    show();
    raise();
    const QList<QWidget*> controls = tabControls(this);
    if (fromKeyboard && !controls.isEmpty())
        controls.front()->setFocus(Qt::TabFocusReason);
    else
        setFocus();
}

bool PlayerSheet::focusNextPrevChild(bool next) {
    const QList<QWidget*> controls = tabControls(this);
    if (controls.isEmpty()) return true;
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype count = controls.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PlayerSheet::close() {
    hide();
    parentWidget()->removeEventFilter(this);
    if (m_onClosed)
        m_onClosed();
    else
        parentWidget()->setFocus();
    deleteLater();
}

void PlayerSheet::place() {
    setGeometry(parentWidget()->rect());
    // The card keeps an outer margin on every side, so the barrier shows around it and a press
    // there closes the sheet even on a page smaller than the card would like.
    const QSize room = size().shrunkBy(QMargins(kMarginX, kMarginY, kMarginX, kMarginY));
    const QSize wanted = m_card->sizeHint().boundedTo(room.expandedTo(QSize(0, 0)));
    m_card->setGeometry(
        QRect(QPoint((width() - wanted.width()) / 2, (height() - wanted.height()) / 2), wanted));
}

bool PlayerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

void PlayerSheet::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
}

void PlayerSheet::mousePressEvent(QMouseEvent* event) {
    if (!m_card->geometry().contains(event->position().toPoint())) close();
}

void PlayerSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PlayerSheet::keyReleaseEvent(QKeyEvent* event) {
    // Escape closes the sheet as it is let go: closed at the press, the release would reach the
    // page under it, for which Escape leaves full screen.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
        close();
    else if (event->key() != Qt::Key_Escape)
        QWidget::keyReleaseEvent(event);
}

}  // namespace quenlo::pages::player

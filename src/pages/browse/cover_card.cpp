#include "pages/browse/cover_card.h"

#include "toolkit/paged_list_view.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace quenlo::pages::browse {

CoverCard::CoverCard(PictureLoader* pictures, QWidget* parent)
    : QWidget(parent), m_pictures(pictures) {
    setCursor(Qt::PointingHandCursor);
}

void CoverCard::ensurePicture() {
    const QString address = pictureAddress();
    if (m_asked || !m_pictures || address.isEmpty()) return;
    m_asked = true;
    const int request = ++m_request;
    m_pictures->requestPicture(address, pictureCacheKey(), this,
                               [this, request](const QImage& image) {
                                   if (request != m_request) return;
                                   m_picture = image;
                                   update();
                               });
}

void CoverCard::releasePicture() {
    if (!m_asked) return;
    m_asked = false;
    ++m_request;
    m_picture = QImage();
    if (m_pictures) m_pictures->evictPicture(pictureAddress(), pictureCacheKey());
}

void CoverCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_pictureOnShow) ensurePicture();
}

void CoverCard::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
}

void CoverCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    if (tapped && m_onTap) m_onTap();
}

void paintCoverContent(QPainter& painter, const QRectF& box, const QPainterPath& clip,
                       const QImage& picture, const std::optional<QString>& text,
                       const QWidget& card) {
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(box, card.palette().color(QPalette::AlternateBase));
    if (!picture.isNull()) {
        // Fit "cover": fill the box, cut what overflows.
        const QSizeF scaled =
            QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
            picture);
    } else if (text) {
        QFont big = card.font();
        big.setPixelSize(std::max(12, int(box.height() / 4)));
        painter.setFont(big);
        painter.setPen(card.palette().color(QPalette::Text));
        painter.drawText(box, Qt::AlignCenter, *text);
    }
    painter.restore();
}

void updateCoverWindow(const toolkit::PagedListView& list) {
    const int top = list.verticalScrollBar()->value();
    const int screen = list.viewport()->height();
    const QRect window(0, top - screen, list.viewport()->width(), 3 * screen);
    for (const QPointer<QWidget>& widget : list.itemWidgets()) {
        auto* card = qobject_cast<CoverCard*>(widget.data());
        if (!card) continue;
        if (window.intersects(card->geometry()))
            card->ensurePicture();
        else
            card->releasePicture();
    }
}

}  // namespace quenlo::pages::browse

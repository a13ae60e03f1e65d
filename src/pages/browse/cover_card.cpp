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
                                   m_face = QPixmap();
                                   update();
                               });
}

void CoverCard::releasePicture() {
    // Every card away from the view hears this on every scroll step: cheap when there is nothing.
    if (!m_face.isNull()) m_face = QPixmap();
    if (!m_asked) return;
    m_asked = false;
    ++m_request;
    m_picture = QImage();
    if (m_pictures) m_pictures->evictPicture(pictureAddress(), pictureCacheKey());
}

void CoverCard::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return;
    if (m_face.isNull() || m_face.size() != pixels) {
        m_face = QPixmap(pixels);
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter face(&m_face);
        face.setFont(font());
        paintFace(face);
    }
    QPainter(this).drawPixmap(0, 0, m_face);
}

void CoverCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            m_face = QPixmap();
            update();
            break;
        default:
            break;
    }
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
    painter.setPen(Qt::NoPen);
    if (!picture.isNull()) {
        // Fit "cover": the picture fills the box and what overflows is cut. Filling the shape
        // with the picture as its brush costs far less than painting through a clip path.
        if (picture.hasAlphaChannel())
            painter.fillPath(clip, card.palette().color(QPalette::AlternateBase));
        const QSizeF scaled =
            QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QPointF origin = box.center() - QPointF(scaled.width() / 2, scaled.height() / 2);
        QBrush brush(picture);
        brush.setTransform(
            QTransform::fromTranslate(origin.x(), origin.y())
                .scale(scaled.width() / picture.width(), scaled.height() / picture.height()));
        painter.setBrush(brush);
        painter.drawPath(clip);
    } else {
        painter.fillPath(clip, card.palette().color(QPalette::AlternateBase));
        if (text) {
            painter.setClipPath(clip);
            QFont big = card.font();
            big.setPixelSize(std::max(12, int(box.height() / 4)));
            painter.setFont(big);
            painter.setPen(card.palette().color(QPalette::Text));
            painter.drawText(box, Qt::AlignCenter, *text);
        }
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

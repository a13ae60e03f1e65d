#include "pages/browse/cover_card.h"

#include "toolkit/paged_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace quenlo::pages::browse {

CoverCard::CoverCard(PictureLoader* pictures, QWidget* parent)
    : QWidget(parent), m_pictures(pictures) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card; a click does not move the focus onto it.
    setFocusPolicy(Qt::TabFocus);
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

void CoverCard::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and Space open the focused card as a tap does.
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    if (!opens || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat() && m_onTap) m_onTap();
    event->accept();
}

void CoverCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    if (tapped && m_onTap) m_onTap();
}

namespace {

// What a rounded box leaves of its bounding box: the four corner pieces between each corner and
// its arc, built directly (subtracting the rounded box from the box costs more than the rest of
// a cover's paint).
QPainterPath roundedCorners(const QRectF& box, double radius) {
    QPainterPath corners;
    const double r = std::min({radius, box.width() / 2, box.height() / 2});
    if (r <= 0) return corners;
    const double d = 2 * r;
    const double l = box.left(), t = box.top(), rt = box.right(), b = box.bottom();
    // Each piece: from the corner along one edge to where the arc starts, round the arc, back.
    corners.moveTo(l, t);
    corners.lineTo(l + r, t);
    corners.arcTo(QRectF(l, t, d, d), 90, 90);
    corners.closeSubpath();
    corners.moveTo(rt, t);
    corners.lineTo(rt, t + r);
    corners.arcTo(QRectF(rt - d, t, d, d), 0, 90);
    corners.closeSubpath();
    corners.moveTo(l, b);
    corners.lineTo(l, b - r);
    corners.arcTo(QRectF(l, b - d, d, d), 180, 90);
    corners.closeSubpath();
    corners.moveTo(rt, b);
    corners.lineTo(rt - r, b);
    corners.arcTo(QRectF(rt - d, b - d, d, d), 270, 90);
    corners.closeSubpath();
    return corners;
}

}  // namespace

void paintCoverContent(QPainter& painter, const QRectF& box, CoverShape shape,
                       const QImage& picture, const std::optional<QString>& text,
                       const QWidget& card) {
    QPainterPath clip;
    if (shape.circle) {
        const double d = std::min(box.width(), box.height());
        clip.addEllipse(QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    } else {
        clip.addRoundedRect(box, shape.radius, shape.radius);
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    if (picture.isNull()) {
        painter.fillPath(clip, card.palette().color(QPalette::AlternateBase));
        if (text) {
            painter.setClipPath(clip);
            QFont big = card.font();
            big.setPixelSize(std::max(12, int(box.height() / 4)));
            painter.setFont(big);
            painter.setPen(card.palette().color(QPalette::Text));
            painter.drawText(box, Qt::AlignCenter, *text);
        }
        painter.restore();
        return;
    }
    // Fit "cover": the picture fills the box and what overflows is cut.
    const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    if (shape.circle) {
        // The picture as the brush of the circle.
        QBrush brush(picture);
        brush.setTransform(
            QTransform::fromTranslate(target.x(), target.y())
                .scale(scaled.width() / picture.width(), scaled.height() / picture.height()));
        if (picture.hasAlphaChannel())
            painter.fillPath(clip, card.palette().color(QPalette::AlternateBase));
        painter.setBrush(brush);
        painter.drawPath(clip);
    } else {
        // Drawn into the box, then the corners cleared: many times cheaper than painting the
        // picture through a rounded clip path.
        painter.setClipRect(box);
        if (picture.hasAlphaChannel())
            painter.fillRect(box, card.palette().color(QPalette::AlternateBase));
        painter.drawImage(target, picture);
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(roundedCorners(box, shape.radius), Qt::black);
    }
    painter.restore();
}

void updateCoverWindow(const QScrollArea& area, const std::vector<QPointer<QWidget>>& cards) {
    const int top = area.verticalScrollBar()->value();
    const int screen = area.viewport()->height();
    const QRect window(0, top - screen, area.viewport()->width(), 3 * screen);
    for (const QPointer<QWidget>& widget : cards) {
        auto* card = qobject_cast<CoverCard*>(widget.data());
        if (!card) continue;
        if (window.intersects(card->geometry()))
            card->ensurePicture();
        else
            card->releasePicture();
    }
}

void updateCoverWindow(const toolkit::PagedListView& list) {
    updateCoverWindow(list, list.itemWidgets());
}

CoverWindow::CoverWindow(QScrollArea& area, Cards cards)
    : QObject(&area), m_area(area), m_cards(std::move(cards)) {
    connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, &CoverWindow::update);
    area.installEventFilter(this);
}

void CoverWindow::update() {
    updateCoverWindow(m_area, m_cards());
}

void CoverWindow::updateSoon() {
    if (std::exchange(m_pending, true)) return;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        update();
    });
}

bool CoverWindow::eventFilter(QObject* watched, QEvent* event) {
    // A grid shown with its items already there (a tab that starts with its first page) is never
    // scrolled or changed before the user sees it.
    if (watched == &m_area && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        updateSoon();
    return QObject::eventFilter(watched, event);
}

CoverWindow* keepCoverWindow(toolkit::PagedListView& list) {
    auto* window = new CoverWindow(
        list, [&list]() -> const std::vector<QPointer<QWidget>>& { return list.itemWidgets(); });
    // After the view has laid out the new cards (it rebuilds on a queued call).
    if (toolkit::ListPageController* source = list.controller())
        QObject::connect(source, &toolkit::ChangeNotifier::changed, window,
                         &CoverWindow::updateSoon, Qt::QueuedConnection);
    return window;
}

}  // namespace quenlo::pages::browse

/*
 * Paints an item's picture, or its text, through a cached image. The picture's arrival and changes
 * of size, orientation, palette or font just drop that image, and the next paint makes it again
 * through renderFace(). A null face is therefore the one sign that something is out of date, and
 * new state that affects the look must clear it too. In portrait the face is built in layers:
 * blurred backdrop, fade, then the sharp cover.
 */
#include "pages/detail/detail_cover.h"

#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"
#include "toolkit/image_blur.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace quenlo::pages::detail {

namespace {

// In logical pixels; renderFace() multiplies it by the screen's scale, so at scale 2 the blur runs
// with sigma 20 on the larger image.
constexpr double kBackdropSigma = 10;

}  // namespace

// For a height of 400, a is 40 and the band runs from 40 to 360, with full strength from about 147
// to 253. For a height of 200 the minimum of 30 applies and the band is 30 to 170.
QLinearGradient coverFadeGradient(double height) {
    const double a = std::max(0.1 * height, 30.0);
    QLinearGradient gradient(0, a, 0, height - a);
    const QColor shown(0, 0, 0, 204);
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(1.0 / 3, shown);
    gradient.setColorAt(2.0 / 3, shown);
    gradient.setColorAt(1, Qt::transparent);
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

void applyCoverFadeMask(QImage& image) {
    if (image.isNull()) return;
    // The mask works on the alpha channel, so the image needs a format that has one.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Destination-in multiplies the image by the gradient's alpha alone, so the gradient's black
    // never shows in the result.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(image.rect(), coverFadeGradient(image.height()));
}

CoverView::CoverView(const runtime::SiteItemFields& item, std::optional<QString> placeholder,
                     browse::PictureLoader* pictures, QWidget* parent)
    : QWidget(parent),
      m_ratio(runtime::clampCardRatio(item.ratio, false)),
      m_circle(item.circle),
      m_text(std::move(placeholder)) {
    setObjectName(QStringLiteral("cover"));
    // Without a loader or a picture address nothing is requested, and the placeholder text stays.
    if (pictures && !item.pic.isEmpty())
        pictures->requestPicture(item.pic, browse::coverCacheKey(browse::itemCoverKey(item)), this,
                                 [this](const QImage& image) {
                                     m_picture = image;
                                     m_face = QImage();
                                     update();
                                 });
}

void CoverView::setPortrait(bool portrait) {
    // The page sets the orientation on each layout pass, so an unchanged value must not throw away
    // the finished face.
    if (portrait == m_portrait) return;
    m_portrait = portrait;
    m_face = QImage();
    update();
}

void CoverView::resizeEvent(QResizeEvent*) {
    m_face = QImage();
}

void CoverView::changeEvent(QEvent* event) {
    // The base handler schedules the repaint for these changes, so dropping the face is enough.
    QWidget::changeEvent(event);
    // The cover text's colours come from the palette, its letters from the font.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        m_face = QImage();
}

// Landscape fits the width first and falls back to the height: at 300 x 200 and ratio 0.7 the full
// width would need a height of 428, so the box becomes 140 x 200 at x = 80, y = 0. Portrait takes
// 160 as the height, giving 112 x 160 at (94, 20).
QRectF CoverView::coverBox() const {
    QSizeF box(width(), width() / m_ratio);
    if (m_portrait || box.height() > height()) {
        const double h = m_portrait ? 0.8 * height() : height();
        box = QSizeF(h * m_ratio, h);
    }
    return {QPointF((width() - box.width()) / 2, m_portrait ? (height() - box.height()) / 2 : 0),
            box};
}

void CoverView::paintCover(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    browse::paintCoverContent(painter, coverBox(), browse::CoverShape{m_circle, 5}, m_picture,
                              m_text, *this);
}

void CoverView::renderFace() {
    const double scale = devicePixelRatioF();
    const auto layer = [&] {
        QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, so it is cleared before anything is painted.
        image.fill(Qt::transparent);
        return image;
    };
    // The cover clears the corners of its own box, so it is painted apart and laid over what
    // lies below (the backdrop, the page).
    QImage cover = layer();
    {
        QPainter painter(&cover);
        paintCover(painter);
    }
    if (m_portrait) {
        QImage backdrop = layer();
        {
            QPainter painter(&backdrop);
            browse::paintCoverContent(painter, QRectF(rect()), browse::CoverShape{false, 0},
                                      m_picture, m_text, *this);
        }
        // The order matters: blur and fade come before the cover is laid on, so the cover stays
        // sharp and at full strength.
        backdrop = toolkit::gaussianBlur(backdrop, kBackdropSigma * scale);
        applyCoverFadeMask(backdrop);
        // The ratio must be set before the painter opens, so that the cover, which carries the
        // same ratio, lands on the backdrop at the same size.
        backdrop.setDevicePixelRatio(scale);
        {
            QPainter painter(&backdrop);
            painter.drawImage(QPointF(0, 0), cover);
        }
        cover = std::move(backdrop);
    }
    m_face = std::move(cover);
    ++m_renders;
}

void CoverView::paintEvent(QPaintEvent*) {
    // An empty widget would give a null image, which cannot be painted on.
    if (width() <= 0 || height() <= 0) return;
    if (m_face.isNull()) renderFace();
    QPainter(this).drawImage(QPointF(0, 0), m_face);
}

}  // namespace quenlo::pages::detail

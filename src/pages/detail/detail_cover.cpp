#include "pages/detail/detail_cover.h"

#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"

#include <QPainter>

namespace quenlo::pages::detail {

CoverView::CoverView(const runtime::SiteItemFields& item, std::optional<QString> placeholder,
                     browse::PictureLoader* pictures, QWidget* parent)
    : QWidget(parent),
      m_ratio(runtime::clampCardRatio(item.ratio, false)),
      m_circle(item.circle),
      m_text(std::move(placeholder)) {
    setObjectName(QStringLiteral("cover"));
    if (pictures && !item.pic.isEmpty())
        pictures->requestPicture(item.pic, browse::coverCacheKey(browse::itemCoverKey(item)), this,
                                 [this](const QImage& image) {
                                     m_picture = image;
                                     update();
                                 });
}

void CoverView::setPortrait(bool portrait) {
    m_portrait = portrait;
    update();
}

void CoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF box(width(), width() / m_ratio);
    if (m_portrait || box.height() > height()) {
        const double h = m_portrait ? 0.8 * height() : height();
        box = QSizeF(h * m_ratio, h);
    }
    const QRectF rect(
        QPointF((width() - box.width()) / 2, m_portrait ? (height() - box.height()) / 2 : 0), box);
    browse::paintCoverContent(painter, rect, browse::CoverShape{m_circle, 5}, m_picture, m_text,
                              *this);
}

}  // namespace quenlo::pages::detail

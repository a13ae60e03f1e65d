/*
 * Measures and paints one card of an item grid as a picture, row or text card. The kind and line
 * count are settled once in the constructor, and height, picture address and painting all branch
 * on them. Heights come from the layout functions of item_card_layout, and the painting code
 * places its boxes by the same sums, so a change to one needs the same change in the other. Cover
 * painting is shared by the row and picture kinds and falls back to a text when there is no
 * picture.
 */
#include "pages/browse/item_card.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quenlo::pages::browse {

namespace {

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// A single line is never wrapped, so a long title runs on and is cut at its box. With more lines a
// break inside a word is allowed, which text without spaces needs.
QTextOption titleOption(Qt::Alignment align, int lines) {
    QTextOption option(align);
    option.setWrapMode(lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

}  // namespace

// The layout and cache key read m_item, not the parameter, which has been moved from by then. This
// relies on m_item being declared before both of them in the class.
ItemCard::ItemCard(runtime::SiteItemFields item, QString fallbackText, std::int64_t titleLineValue,
                   double ratio2, PictureLoader* pictures, QWidget* parent)
    : CoverCard(pictures, parent),
      m_item(std::move(item)),
      m_fallbackText(std::move(fallbackText)),
      m_layout(titleLineCode(titleLineValue, ratio2, m_item.ratio)),
      m_ratio2(ratio2),
      m_cacheKey(coverCacheKey(itemCoverKey(m_item))) {}

// The line height is a factor of the font size, so their product gives the font's line spacing
// back: size 14 and spacing 21 give 1.5. A size of 0 gives 1.0 instead of a division by zero.
CardTextMetrics ItemCard::textMetrics() const {
    const double size = QFontInfo(font()).pixelSize();
    const double spacing = QFontMetricsF(font()).lineSpacing();
    return {size, size > 0 ? spacing / size : 1.0};
}

bool ItemCard::showsRemarksBadge() const {
    return m_layout.kind == CardKind::Picture && !m_item.remarks.isEmpty() && !m_item.circle;
}

std::optional<QString> ItemCard::coverText() const {
    return coverPlaceholderText(m_item, m_fallbackText);
}

RowCardGeometry ItemCard::rowGeometry() const {
    return rowCardGeometry(width(), m_ratio2, m_item.ratio, !m_item.remarks.isEmpty());
}

// Rounds up so that a fractional height never cuts the last pixel row. The row case passes false
// for remarks because they only split the text slots and leave the height alone.
int ItemCard::heightForWidth(int width) const {
    switch (m_layout.kind) {
        case CardKind::Text:
            return int(std::ceil(textCardHeight(m_layout.titleLines, textMetrics())));
        case CardKind::Row:
            return int(std::ceil(rowCardGeometry(width, m_ratio2, m_item.ratio, false).height));
        case CardKind::Picture:
            break;
    }
    return int(
        std::ceil(pictureCardHeight(width, m_item.ratio, m_layout.titleLines, textMetrics())));
}

QSize ItemCard::sizeHint() const {
    return {150, heightForWidth(150)};
}

// A text card paints no cover, so it gives no address even when the item has a picture.
QString ItemCard::pictureAddress() const {
    return m_layout.kind == CardKind::Text ? QString() : m_item.pic;
}

QString ItemCard::pictureCacheKey() const {
    return m_cacheKey;
}

void ItemCard::paintCover(QPainter& painter, const QRectF& box) const {
    // A negative radius means the default of 5 for the cover, while 0 keeps square corners. The
    // tinted boxes in paintFace treat a negative radius as 0 instead.
    const CoverShape shape{m_item.circle, m_item.radius < 0 ? 5 : m_item.radius};
    paintCoverContent(painter, box, shape, picture(), coverText(), *this);
}

void ItemCard::paintFace(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const CardTextMetrics metrics = textMetrics();
    const QColor tint = withAlpha(palette().color(QPalette::Highlight), 30);
    const int n = m_layout.titleLines;
    switch (m_layout.kind) {
        case CardKind::Text: {
            QPainterPath clip;
            const double r = std::max(0.0, m_item.radius);
            clip.addRoundedRect(rect(), r, r);
            painter.fillPath(clip, tint);
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRectF(rect()).adjusted(10, 5, -10, -5), m_item.name,
                             titleOption(Qt::AlignLeft | Qt::AlignVCenter, n));
            return;
        }
        case CardKind::Row: {
            const RowCardGeometry g = rowGeometry();
            // With a circular cover the tinted box starts at the middle of the cover, so that it
            // appears to come out from behind the circle.
            const double left = m_item.circle ? g.coverWidth / 2 : g.coverWidth;
            const QRectF textBox(left, 8, std::max(0.0, width() - left),
                                 std::max(0.0, g.height - 16));
            QPainterPath box;
            const double r = std::max(0.0, m_item.radius);
            box.addRoundedRect(textBox, r, r);
            if (m_item.circle) {
                // The notch where the circular cover sits.
                QPainterPath notch;
                notch.addEllipse(QRectF(0, 0, g.height, g.height));
                box = box.subtracted(notch);
            }
            painter.fillPath(box, tint);
            // Both shapes start their text 8 right of the cover: with a cover 70 wide, a circle
            // gives 35 + 43 and a plain cover 70 + 8, each 78.
            const double inner = m_item.circle ? g.coverWidth / 2 + 8 : 8;
            const double x = left + inner;
            const double w = std::max(0.0, width() - x - 8);
            QFont title = font();
            title.setWeight(QFont::DemiBold);
            painter.setFont(title);
            painter.setPen(palette().color(QPalette::Text));
            const Qt::Alignment titleAlign = m_item.remarks.isEmpty()
                                                 ? Qt::AlignLeft | Qt::AlignVCenter
                                                 : Qt::AlignLeft | Qt::AlignTop;
            // The 13 is the box's top margin of 8 plus 5 of padding. The same 13 stays free at the
            // bottom, which together make the 26 that rowCardGeometry takes off before it shares
            // out the slots.
            painter.drawText(QRectF(x, 13, w, g.titleSlot), m_item.name,
                             titleOption(titleAlign, n));
            if (!m_item.remarks.isEmpty()) {
                // Goes back to the normal weight, since the title left its bolder font on the
                // painter.
                painter.setFont(font());
                painter.setPen(palette().color(QPalette::Highlight));
                painter.drawText(QRectF(x, 13 + g.titleSlot, w, g.remarksSlot), m_item.remarks,
                                 titleOption(Qt::AlignLeft | Qt::AlignBottom, 2));
            }
            paintCover(painter, QRectF(0, 0, g.coverWidth, g.height));
            return;
        }
        case CardKind::Picture:
            break;
    }
    // Must match the cover part of pictureCardHeight. A ratio of 0 or less gives no cover height,
    // and the title moves up to the top.
    const double coverHeight = m_item.ratio > 0 ? width() / m_item.ratio : 0;
    const QRectF cover(0, 0, width(), coverHeight);
    paintCover(painter, cover);
    if (showsRemarksBadge()) {
        QFont small = font();
        // Two pixels smaller than the card's font but at least 9: 14 gives 12, 10 gives 9.
        small.setPixelSize(std::max(9, QFontInfo(font()).pixelSize() - 2));
        const QFontMetricsF fm(small);
        // The badge is as wide as its text plus 4 on each side, but stays 3 away from both cover
        // edges. On a cover 150 wide, a text of 200 gets a badge of 144 and is elided to 136.
        const double badgeWidth =
            std::min(cover.width() - 6, fm.horizontalAdvance(m_item.remarks) + 8);
        const QRectF badge(3, cover.bottom() - 3 - (fm.height() + 4), badgeWidth, fm.height() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRoundedRect(badge, 5, 5);
        painter.setFont(small);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(badge.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(m_item.remarks, Qt::ElideRight, badge.width() - 8));
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    // Ends exactly at the height that pictureCardHeight gives: a cover of 200 and two lines of 21
    // put the box from 205 to 247.
    const QRectF titleBox(5, coverHeight + 5, width() - 10,
                          metrics.fontSize * metrics.lineHeight * n);
    // Set only now, after the cover and badge, which lie outside this box and would be clipped
    // away.
    painter.setClipRect(titleBox);
    painter.drawText(titleBox, m_item.name, titleOption(Qt::AlignHCenter | Qt::AlignTop, n));
}

ItemCard* makeGridCard(const runtime::SiteItemFields& item, bool book, std::int64_t titleLineValue,
                       double ratio2, PictureLoader* pictures, std::function<void()> onTap) {
    // The card is made without a parent, so the caller has to put it into a widget or delete it.
    auto* card = new ItemCard(item, book ? QStringLiteral("B") : QStringLiteral("V"),
                              titleLineValue, ratio2, pictures);
    card->setPictureOnShow(false);
    card->setOnTap(std::move(onTap));
    return card;
}

}  // namespace quenlo::pages::browse

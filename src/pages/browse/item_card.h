#pragma once

// One card of an item grid: a picture card, a row card or a text card (titleLineCode), painted
// from the item and its list's layout values. Asks for its cover picture when first shown, from
// the picture loader, and runs its tap action on a click. Keeps no state beyond its inputs and
// the picture it got. UI worker.

#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace quenlo::pages::browse {

class ItemCard : public CoverCard {
    Q_OBJECT
public:
    // `fallbackText` is the cover text of an item without name ("V" or "B").
    ItemCard(runtime::SiteItemFields item, QString fallbackText, std::int64_t titleLineValue,
             double ratio2, PictureLoader* pictures, QWidget* parent = nullptr);

    const runtime::SiteItemFields& item() const { return m_item; }
    CardLayout cardLayout() const { return m_layout; }
    CardTextMetrics textMetrics() const;
    // Remarks on the cover: picture cards with remarks whose cover is not circular.
    bool showsRemarksBadge() const;
    std::optional<QString> coverText() const;
    RowCardGeometry rowGeometry() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    QString pictureAddress() const override;
    QString pictureCacheKey() const override;
    void paintFace(QPainter& painter) override;

private:
    void paintCover(QPainter& painter, const QRectF& box) const;

    runtime::SiteItemFields m_item;
    QString m_fallbackText;
    CardLayout m_layout;
    double m_ratio2;
    QString m_cacheKey;  // a digest of the item's cover key: made once, asked on every release
};

// A card of a grid that keeps a window of covers (it asks for its cover only when the grid says
// so): "B" the cover text of a nameless book item, "V" of a video item. `onTap` runs on a click.
ItemCard* makeGridCard(const runtime::SiteItemFields& item, bool book, std::int64_t titleLineValue,
                       double ratio2, PictureLoader* pictures, std::function<void()> onTap);

// The ids of the items in order.
template <class Item>
QStringList itemIdsOf(const std::vector<Item>& items) {
    QStringList ids;
    for (const Item& item : items) ids << item.id;
    return ids;
}

}  // namespace quenlo::pages::browse

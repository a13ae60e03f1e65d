#pragma once

// One card of an item grid: a picture card, a row card or a text card (titleLineCode), painted
// from the item and its list's layout values. Asks for its cover picture when first shown, from
// the picture loader, and runs its tap action on a click. Keeps no state beyond its inputs and
// the picture it got. UI worker.

#include "pages/browse/item_card_layout.h"
#include "pages/browse/picture_loader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace quenlo::pages::browse {

// The inside of a cover clipped to `clip`: the picture filling the box (cut where it overflows),
// else the cover text, on the card's alternate base colour.
void paintCoverContent(QPainter& painter, const QRectF& box, const QPainterPath& clip,
                       const QImage& picture, const std::optional<QString>& text,
                       const QWidget& card);

class ItemCard : public QWidget {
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
    bool hasPicture() const { return !m_picture.isNull(); }

    void setOnTap(std::function<void()> tap) { m_onTap = std::move(tap); }

    // Whether the card asks for its cover when shown (on by default). A grid that keeps a window
    // of covers turns it off and asks itself.
    void setPictureOnShow(bool on) { m_pictureOnShow = on; }
    // Asks the loader for the cover unless the card has it or has asked already.
    void ensurePicture();
    // Lets go of the cover and has the loader drop its in-memory copy (the disk cache keeps
    // it); an answer still on its way is ignored. The next ensurePicture asks again.
    void releasePicture();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paintCover(QPainter& painter, const QRectF& box) const;

    runtime::SiteItemFields m_item;
    QString m_fallbackText;
    CardLayout m_layout;
    double m_ratio2;
    PictureLoader* m_pictures;
    QImage m_picture;
    bool m_asked = false;
    bool m_pictureOnShow = true;
    int m_request = 0;  // counts requests, so that a released one's late answer is dropped
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

}  // namespace quenlo::pages::browse

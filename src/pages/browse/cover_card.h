#pragma once

// What every card with a cover picture shares: asking the picture loader for the cover, letting
// it go again when the card is far from the view, and a tap on the whole card. UI worker.

#include "pages/browse/picture_loader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenlo::toolkit {
class PagedListView;
}

namespace quenlo::pages::browse {

class CoverCard : public QWidget {
    Q_OBJECT
public:
    explicit CoverCard(PictureLoader* pictures, QWidget* parent = nullptr);

    bool hasPicture() const { return !m_picture.isNull(); }
    void setOnTap(std::function<void()> tap) { m_onTap = std::move(tap); }
    // Whether the card asks for its cover when shown (on by default). A grid that keeps a window
    // of covers turns it off and asks itself (updateCoverWindow).
    void setPictureOnShow(bool on) { m_pictureOnShow = on; }
    // Asks the loader for the cover unless the card has it or has asked already.
    void ensurePicture();
    // Lets go of the cover and has the loader drop its in-memory copy (the disk cache keeps
    // it); an answer still on its way is ignored. The next ensurePicture asks again.
    void releasePicture();

protected:
    // The cover's address (empty: nothing to ask for) and its cache key.
    virtual QString pictureAddress() const = 0;
    virtual QString pictureCacheKey() const = 0;
    const QImage& picture() const { return m_picture; }

    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PictureLoader* m_pictures;
    QImage m_picture;
    bool m_asked = false;
    bool m_pictureOnShow = true;
    int m_request = 0;  // counts requests, so that a released one's late answer is dropped
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

// The inside of a cover clipped to `clip`: the picture filling the box (cut where it overflows),
// else the cover text, on the card's alternate base colour.
void paintCoverContent(QPainter& painter, const QRectF& box, const QPainterPath& clip,
                       const QImage& picture, const std::optional<QString>& text,
                       const QWidget& card);

// Cards of the list within one screen of its shown part hold their covers; the others let them
// go, so a long list keeps only the covers near the view in memory.
void updateCoverWindow(const toolkit::PagedListView& list);

}  // namespace quenlo::pages::browse

#pragma once

// What every card with a cover picture shares: asking the picture loader for the cover, letting
// it go again when the card is far from the view, a tap on the whole card, and the card's face
// painted once into a pixmap of its size that later paints (a scroll) only copy. UI worker.

#include "pages/browse/picture_loader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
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
    // Lets go of the cover and of the painted face, and has the loader drop its in-memory copy of
    // the cover (the disk cache keeps it); an answer still on its way is ignored. The next
    // ensurePicture asks again.
    void releasePicture();
    // Whether the painted face is held (until the next change of picture, size, palette or font,
    // or releasePicture).
    bool hasFace() const { return !m_face.isNull(); }

protected:
    // The cover's address (empty: nothing to ask for) and its cache key.
    virtual QString pictureAddress() const = 0;
    virtual QString pictureCacheKey() const = 0;
    const QImage& picture() const { return m_picture; }
    // Paints the whole card at its present size; the face is painted again only after a change.
    virtual void paintFace(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PictureLoader* m_pictures;
    QImage m_picture;
    QPixmap m_face;  // the card painted at its size; null until painted or after a change
    bool m_asked = false;
    bool m_pictureOnShow = true;
    int m_request = 0;  // counts requests, so that a released one's late answer is dropped
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

// The outline of a cover: the largest circle centred in its box, or the box with rounded corners.
struct CoverShape {
    bool circle = false;
    double radius = 5;
};

// The inside of a cover in its shape: the picture filling the box (cut where it overflows), else
// the cover text, on the card's alternate base colour. Painted on a card's face: a rounded cover
// with a picture clears the corners of its box, so it goes before anything that lies there.
void paintCoverContent(QPainter& painter, const QRectF& box, CoverShape shape,
                       const QImage& picture, const std::optional<QString>& text,
                       const QWidget& card);

// Cards of the list within one screen of its shown part hold their covers; the others let them
// go, so a long list keeps only the covers near the view in memory.
void updateCoverWindow(const toolkit::PagedListView& list);

}  // namespace quenlo::pages::browse

#pragma once

// What every card with a cover picture shares: asking the picture loader for the cover, letting
// it go again when the card is far from the view, a tap on the whole card (or Return, Enter or
// Space once Tab has given it the focus), and the card's face painted once into a pixmap of its
// size that later paints (a scroll) only copy. UI worker.

#include "pages/browse/picture_loader.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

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
    void keyPressEvent(QKeyEvent* event) override;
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

// Cards of the area within one screen of its shown part hold their covers; the others let them
// go, so a long list keeps only the covers near the view in memory. `cards` are the children of
// the area's widget (other widgets among them are left alone).
void updateCoverWindow(const QScrollArea& area, const std::vector<QPointer<QWidget>>& cards);
void updateCoverWindow(const toolkit::PagedListView& list);

// Keeps the window of covers of a scrolling grid of cards up to date: at once after every scroll,
// and once the cards have their places after each show and resize of the area (and, for a paged
// list, after each change of its items). A child of the area; its cards must not ask for their
// covers when shown (CoverCard::setPictureOnShow(false)). UI worker.
class CoverWindow : public QObject {
public:
    // The cards now in the area; read at every update.
    using Cards = std::function<const std::vector<QPointer<QWidget>>&()>;
    CoverWindow(QScrollArea& area, Cards cards);

    void update();
    // Once the layout pending now has run; several asks before then give one update.
    void updateSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea& m_area;
    Cards m_cards;
    bool m_pending = false;
};
CoverWindow* keepCoverWindow(toolkit::PagedListView& list);

}  // namespace quenlo::pages::browse

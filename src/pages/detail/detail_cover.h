#pragma once

// The cover of a detail page's top area: the item's picture at its card ratio, its circle shape
// and corner radius 5, and the placeholder text while no picture is there. Landscape: the full
// width at the top of its box. Portrait: a backdrop of the picture (a rectangle) filling the box,
// blurred (Gaussian, sigma 10) and faded out towards its top and bottom, under the cover centred
// at 0.8 of the box's height. What it shows is made once per picture, size and orientation and
// kept; paints only copy it. UI worker.

#include "pages/browse/picture_loader.h"
#include "runtime/site_records.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <optional>

namespace quenlo::pages::detail {

// The backdrop's fade for a box `height` high: with a = max(0.1 height, 30), a vertical gradient
// over the band a .. height - a, transparent, black at 80 %, black at 80 %, transparent at even
// stops, the end colours held beyond the band.
QLinearGradient coverFadeGradient(double height);

// Takes the fade's opacity into the image (destination-in): at most 80 % of the image shows in
// the middle, nothing at the top and bottom.
void applyCoverFadeMask(QImage& image);

class CoverView : public QWidget {
    Q_OBJECT
public:
    // The picture is asked of `pictures` (null: the text only) under the item's cover key.
    CoverView(const runtime::SiteItemFields& item, std::optional<QString> placeholder,
              browse::PictureLoader* pictures, QWidget* parent = nullptr);

    bool hasPicture() const { return !m_picture.isNull(); }
    void setPortrait(bool portrait);
    bool isPortrait() const { return m_portrait; }
    // What the widget shows at its present size (portrait: the backdrop with the cover over
    // it); null until the first paint after a change of picture, size, orientation, palette or
    // font.
    const QImage& face() const { return m_face; }
    // How many times the face has been made.
    int faceRenders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF coverBox() const;
    void paintCover(QPainter& painter) const;
    void renderFace();

    double m_ratio;
    bool m_circle;
    bool m_portrait = false;
    std::optional<QString> m_text;
    QImage m_picture;
    QImage m_face;
    int m_renders = 0;
};

}  // namespace quenlo::pages::detail

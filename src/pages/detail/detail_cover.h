#pragma once

// The cover of a detail page's top area: the item's picture at its card ratio (landscape: the
// full width at the top; portrait: 0.8 of the height, centred), its circle shape and corner
// radius 5, and the placeholder text while no picture is there. UI worker.

#include "pages/browse/picture_loader.h"
#include "runtime/site_records.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace quenlo::pages::detail {

class CoverView : public QWidget {
    Q_OBJECT
public:
    // The picture is asked of `pictures` (null: the text only) under the item's cover key.
    CoverView(const runtime::SiteItemFields& item, std::optional<QString> placeholder,
              browse::PictureLoader* pictures, QWidget* parent = nullptr);

    bool hasPicture() const { return !m_picture.isNull(); }
    void setPortrait(bool portrait);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_ratio;
    bool m_circle;
    bool m_portrait = false;
    std::optional<QString> m_text;
    QImage m_picture;
};

}  // namespace quenlo::pages::detail

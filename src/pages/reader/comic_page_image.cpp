/*
 * Takes one page image through its idle, loading, completed and failed states and paints whichever
 * it is in. load() starts a request only from idle, and the reply counts only while the page is
 * still loading, so a page let go in the meantime ignores it. Every state change goes through
 * setState(), because the height depends on the state as well as the picture.
 */
#include "pages/reader/comic_page_image.h"

#include "app/text_forms.h"
#include "toolkit/icon_font.h"
#include "toolkit/icon_table.h"

#include <QPainter>
#include <QPointer>

namespace quenlo::pages::reader {

namespace {
constexpr int kGlyphSize = 30;
}

ComicPageImage::ComicPageImage(QString address, browse::PictureLoader* pictures, QColor tint,
                               int minLoadingHeight, QWidget* parent)
    : QWidget(parent),
      m_address(std::move(address)),
      m_pictures(pictures),
      m_tint(tint),
      m_minLoadingHeight(minLoadingHeight) {
    // 50 of 255 leaves the tint about one fifth opaque.
    m_tint.setAlpha(50);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ComicPageImage::cacheKey() const {
    return app::textMd5Hex(m_address);
}

void ComicPageImage::load() {
    // A failed page waits until the list lets it go; coming back, it is asked for again.
    if (m_state != State::Idle) return;
    // Set before the request: the reply is taken only while Loading, so one delivered during the
    // call itself would otherwise be dropped.
    setState(State::Loading);
    if (!m_pictures) return;
    m_pictures->requestPicture(m_address, cacheKey(), this, [this](const QImage& image) {
        if (m_state != State::Loading) return;
        if (image.isNull()) {
            // A failure is not kept: the next time the page shows, it is asked for again.
            m_pictures->evictPicture(m_address, cacheKey());
            setState(State::Failed);
            return;
        }
        m_image = image;
        setState(State::Completed);
    });
}

// Works on a page still loading too: back in Idle, it ignores the reply that is under way.
void ComicPageImage::evict() {
    if (m_state == State::Idle) return;
    if (m_pictures) m_pictures->evictPicture(m_address, cacheKey());
    m_image = QImage();
    setState(State::Idle);
}

void ComicPageImage::setMinLoadingHeight(int height) {
    if (height == m_minLoadingHeight) return;
    m_minLoadingHeight = height;
    updateGeometry();
}

// An 800 by 1200 picture at width 400 gives 1200 * 400 / 800 = 600. The lower bound of 1 keeps a
// very flat picture from rounding down to no height.
int ComicPageImage::heightForWidth(int width) const {
    if (m_state == State::Completed && m_image.width() > 0)
        return std::max(1, m_image.height() * width / m_image.width());
    return m_minLoadingHeight;
}

QSize ComicPageImage::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

// A new state can mean a new height, so the layout is told as well as the painter.
void ComicPageImage::setState(State state) {
    m_state = state;
    updateGeometry();
    update();
}

void ComicPageImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_state == State::Completed) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Filling the whole rectangle keeps the proportions only because the layout takes the
        // height from heightForWidth().
        painter.drawImage(rect(), m_image);
        return;
    }
    painter.fillRect(rect(), m_tint);
    const toolkit::IconGlyph glyph = toolkit::iconFor(
        m_state == State::Failed ? toolkit::IconRole::PageFailed : toolkit::IconRole::PageLoading);
    painter.setFont(toolkit::glyphFont(glyph, kGlyphSize));
    QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, toolkit::glyphText(glyph));
}

}  // namespace quenlo::pages::reader

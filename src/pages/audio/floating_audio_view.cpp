/*
 * Shows a round floating button for an owner's current audio item and opens the owner's sheet on a
 * tap. The owner is reached only through its callbacks, which say whether there is an item, which
 * picture it has and how to open the sheet. While the sheet is open the button is asked to hide;
 * when it closes, the face is refreshed and the button asked to return. Pictures arrive later
 * through the loader and are matched against the wanted one before they are painted.
 */
#include "pages/audio/floating_audio_view.h"

#include "pages/browse/cover_card.h"
#include "toolkit/icon_font.h"

#include <QPainter>
#include <QPainterPath>

namespace quenlo::pages::audio {

namespace {

// The glyph's size in the face's circle.
constexpr int kMarkPixels = 24;

}  // namespace

AudioFace::AudioFace(toolkit::IconRole mark, QWidget* parent) : QWidget(parent), m_mark(mark) {
    setObjectName(QStringLiteral("audioFace"));
}

// A null image takes the picture away again; refreshFace uses that to bring back the mark.
void AudioFace::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void AudioFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    if (hasPicture()) {
        browse::paintCoverContent(painter, box, {.circle = true}, m_picture, std::nullopt, *this);
        return;
    }
    // The largest circle that fits, centred: a box of 60 by 50 gives a diameter of 50 with the
    // left edge at 5.
    const double d = std::min(box.width(), box.height());
    const QRectF circle(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawEllipse(circle);
    const toolkit::IconGlyph glyph = toolkit::iconFor(m_mark);
    painter.setFont(toolkit::glyphFont(glyph, kMarkPixels));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(circle, Qt::AlignCenter, toolkit::glyphText(glyph));
}

FloatingAudioView::FloatingAudioView(Owner owner, toolkit::FrameScheduler& frames,
                                     browse::PictureLoader* pictures)
    : m_owner(std::move(owner)), m_frames(frames), m_pictures(pictures) {}

FloatingAudioView::~FloatingAudioView() {
    hide();
}

void FloatingAudioView::show(toolkit::OverlayHost& overlay) {
    // An owner without the hasItem callback counts as having no item.
    if (isShown() || !m_owner.hasItem || !m_owner.hasItem()) return;
    m_face = new AudioFace(m_owner.mark);
    // Forgotten with the old face, or refreshFace would take the same picture as already shown and
    // leave the new face without it.
    m_shownPicture = {};
    m_overlay = &overlay;
    m_button = new app::FloatButton({.face = m_face,
                                     .width = kWidth,
                                     .height = kHeight,
                                     .requests = &m_requests,
                                     .onTap = [this] { tapped(); },
                                     // Clear of the covers and titles at the pages' left.
                                     .startAtRightEdge = true},
                                    overlay.area(), m_frames);
    overlay.insert(m_button, m_button->pos());
    refreshFace();
}

void FloatingAudioView::hide() {
    // The sheet plays the item the view stands for: it goes with the view.
    if (m_sheet) m_sheet->dismiss();
    if (!m_button) return;
    if (m_overlay && m_overlay->contains(m_button))
        m_overlay->remove(m_button);
    else
        m_button->deleteLater();
    m_button = nullptr;
    // Cleared at once, so refreshFace does nothing from here on, even if the button is deleted
    // later.
    m_face = nullptr;
}

void FloatingAudioView::tapped() {
    // One sheet at a time: further taps do nothing until sheetClosed clears the flag.
    if (m_sheetOpen || !m_owner.openSheet) return;
    // The sheet may close after the view is gone, so its callback tests the pointer.
    QPointer<FloatingAudioView> self(this);
    AudioSheet* sheet = m_owner.openSheet([self] {
        if (self) self->sheetClosed();
    });
    // Without a sheet the button stays visible and the next tap tries again.
    if (!sheet) return;
    m_sheet = sheet;
    m_sheetOpen = true;
    m_requests.add(app::OperateEvent::OperateHide);
}

void FloatingAudioView::sheetClosed() {
    m_sheetOpen = false;
    m_sheet = nullptr;
    // The sheet may have moved to another item.
    refreshFace();
    m_requests.add(app::OperateEvent::OperateShow);
}

void FloatingAudioView::refreshFace() {
    if (!m_face) return;
    const FacePicture wanted = m_owner.picture ? m_owner.picture() : FacePicture{};
    // The same item keeps its picture, with no new request and no flash of the mark.
    if (wanted == m_shownPicture) return;
    m_shownPicture = wanted;
    // The mark until the picture is there.
    m_face->setPicture(QImage());
    if (!m_pictures || wanted.address.isEmpty()) return;
    QPointer<FloatingAudioView> self(this);
    // Tied to the face that asked: after a hide and a new show, m_face is another one and the old
    // answer is dropped.
    QPointer<AudioFace> face = m_face;
    m_pictures->requestPicture(
        wanted.address, wanted.cacheKey, m_face, [self, face, wanted](const QImage& image) {
            // A late answer for an item no longer current is dropped.
            if (self && face && face == self->m_face && wanted == self->m_shownPicture)
                face->setPicture(image);
        });
}

}  // namespace quenlo::pages::audio

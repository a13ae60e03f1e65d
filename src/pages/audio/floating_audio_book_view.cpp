/*
 * Builds a floating button from a chapter label and a play/pause control and places it in an
 * overlay. A click only sends a command; the glyph follows when the player's stream reports the
 * change. The player is looked up with current(), so neither showing nor clicking ever makes one.
 */
#include "pages/audio/floating_audio_book_view.h"

#include "pages/audio/data/audio_page_session.h"
#include "toolkit/icon_table.h"

#include <QHBoxLayout>

namespace quenlo::pages::audio {

using toolkit::IconRole;

FloatingAudioBookView::FloatingAudioBookView(app::AudioBookQueue& queue, SharedAudioPlayer& player,
                                             toolkit::FrameScheduler& frames,
                                             std::function<void()> openPage)
    : m_queue(queue), m_player(player), m_frames(frames), m_openPage(std::move(openPage)) {}

FloatingAudioBookView::~FloatingAudioBookView() {
    hide();
}

void FloatingAudioBookView::showAudioBookPlayer(toolkit::OverlayHost& overlay) {
    if (!m_queue.active || isShown()) return;
    auto* face = new QWidget;
    face->setAutoFillBackground(true);
    face->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(toolkit::makeGlyphLabel(toolkit::iconFor(IconRole::AudioFloatingView), 22));
    const int index = m_queue.index;
    m_chapter = new QLabel(index >= 0 && index < int(m_queue.chapters.size())
                               ? m_queue.chapters[std::size_t(index)].name
                               : QString());
    // The label's text has no say in the width, so a long chapter name cannot push the play button
    // out of the fixed face.
    m_chapter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_chapter, 1);
    m_play = toolkit::makeGlyphButton(IconRole::PlayerPlay, 24);
    row->addWidget(m_play);
    connect(m_play, &QToolButton::clicked, this, [this] {
        // Looked up at each click, since the shared player may have been replaced after the view
        // was shown.
        auto player = m_player.current();
        if (!player || !player->platformPlayer()) return;
        runAudioCommand(
            [](std::shared_ptr<quenlo::player::PlayerFacade> p) -> QCoro::Task<void> {
                if (p->state().playing)
                    co_await p->pause();
                else
                    co_await p->play();
            }(player),
            "floating play/pause");
    });

    m_overlay = &overlay;
    m_button = new app::FloatButton({.face = face,
                                     .width = kWidth,
                                     .height = kHeight,
                                     .onTap =
                                         [this] {
                                             if (m_openPage) m_openPage();
                                         }},
                                    overlay.area(), m_frames);
    overlay.insert(m_button, m_button->pos());
    // The present state is shown first and the stream followed for later changes.
    if (auto player = m_player.current(); player && player->platformPlayer()) {
        showPlaying(player->state().playing);
        m_playing =
            player->streams().playing.listen([this](bool playing) { showPlaying(playing); });
    } else {
        showPlaying(false);
    }
}

void FloatingAudioBookView::hide() {
    // Cancelled before the test below, because the button may already have been deleted elsewhere
    // while the subscription is still live.
    m_playing.cancel();
    if (!m_button) return;
    if (m_overlay && m_overlay->contains(m_button))
        m_overlay->remove(m_button);
    else
        m_button->deleteLater();
    m_button = nullptr;
}

void FloatingAudioBookView::showPlaying(bool playing) {
    // The play button is a child of the face and may be gone before the subscription is.
    if (!m_play) return;
    toolkit::setButtonGlyph(m_play, playing ? IconRole::PlayerPause : IconRole::PlayerPlay, 24);
}

}  // namespace quenlo::pages::audio

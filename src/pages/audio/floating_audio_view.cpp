#include "pages/audio/floating_audio_view.h"

#include "pages/audio/data/audio_page_session.h"

#include <QHBoxLayout>

namespace quenlo::pages::audio {

using toolkit::IconRole;

FloatingAudioView::FloatingAudioView(Owner owner, SharedAudioPlayer& player,
                                     toolkit::FrameScheduler& frames)
    : m_owner(std::move(owner)), m_player(player), m_frames(frames) {}

FloatingAudioView::~FloatingAudioView() {
    hide();
}

void FloatingAudioView::show(toolkit::OverlayHost& overlay) {
    if (isShown() || !m_owner.hasItem || !m_owner.hasItem()) return;
    auto* face = new QWidget;
    face->setAutoFillBackground(true);
    face->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(toolkit::makeGlyphLabel(toolkit::iconFor(m_owner.mark), 22));
    m_name = new QLabel(m_owner.itemName ? m_owner.itemName() : QString());
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);
    m_play = toolkit::makeGlyphButton(IconRole::PlayerPlay, 24);
    row->addWidget(m_play);
    connect(m_play, &QToolButton::clicked, this, [this] {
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
                                     .requests = &m_requests,
                                     .onTap = [this] { tapped(); }},
                                    overlay.area(), m_frames);
    overlay.insert(m_button, m_button->pos());
    if (auto player = m_player.current(); player && player->platformPlayer()) {
        showPlaying(player->state().playing);
        m_playing =
            player->streams().playing.listen([this](bool playing) { showPlaying(playing); });
    } else {
        showPlaying(false);
    }
}

void FloatingAudioView::hide() {
    // The sheet plays the item the view stands for: it goes with the view.
    if (m_sheet) m_sheet->dismiss();
    m_playing.cancel();
    if (!m_button) return;
    if (m_overlay && m_overlay->contains(m_button))
        m_overlay->remove(m_button);
    else
        m_button->deleteLater();
    m_button = nullptr;
}

void FloatingAudioView::tapped() {
    if (m_sheetOpen || !m_owner.openSheet) return;
    QPointer<FloatingAudioView> self(this);
    AudioSheet* sheet = m_owner.openSheet([self] {
        if (self) self->sheetClosed();
    });
    if (!sheet) return;
    m_sheet = sheet;
    m_sheetOpen = true;
    m_requests.add(app::OperateEvent::OperateHide);
}

void FloatingAudioView::sheetClosed() {
    m_sheetOpen = false;
    m_sheet = nullptr;
    // The sheet may have moved to another item.
    if (m_name && m_owner.itemName) m_name->setText(m_owner.itemName());
    m_requests.add(app::OperateEvent::OperateShow);
}

void FloatingAudioView::showPlaying(bool playing) {
    if (!m_play) return;
    toolkit::setButtonGlyph(m_play, playing ? IconRole::PlayerPause : IconRole::PlayerPlay, 24);
}

}  // namespace quenlo::pages::audio

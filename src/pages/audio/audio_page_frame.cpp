/*
 * Picks up the window's overlay and navigator when the page is shown and passes them on when it is
 * destroyed.
 */
#include "pages/audio/audio_page_frame.h"

namespace quenlo::pages::audio {

void closeDetached(std::unique_ptr<AudioPageSession> session) {
    session->setShown(false);
    // The callback points into the page's view, which is about to go.
    session->scrollTo = {};
    runAudioCommand(
        [](std::unique_ptr<AudioPageSession> s) -> QCoro::Task<void> {
            // The coroutine's parameter owns the session, so it lives until close() has finished.
            co_await s->close();
        }(std::move(session)),
        "audio page close");
}

AudioPageFrame::AudioPageFrame(ClosedCallback onClosed, QWidget* parent)
    : QWidget(parent), m_onClosed(std::move(onClosed)) {}

AudioPageFrame::~AudioPageFrame() {
    if (m_onClosed) m_onClosed(m_overlay, m_navigator);
}

void AudioPageFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_overlay) m_overlay = toolkit::OverlayHost::of(this);
    if (!m_navigator) m_navigator = toolkit::Navigator::of(this);
}

}  // namespace quenlo::pages::audio

#pragma once

// The audio-book player page: the chapters of the app's audio-book queue with the current one in
// the middle, previous / play-pause / next, the speed and the progress. Its session plays and
// stores; the page shows it. Closing the page ends the session (a shared player is paused and
// stays loaded) and tells its owner, which floats the audio-book view. UI thread.

#include "pages/audio/audio_player_view.h"
#include "pages/audio/data/audio_book_session.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenlo::pages::audio {

class AudioBookPage : public QWidget {
    Q_OBJECT
public:
    // Told when the page goes, with the overlay of the window and the navigator it was shown in
    // (null when it never was).
    using ClosedCallback = std::function<void(toolkit::OverlayHost*, toolkit::Navigator*)>;
    AudioBookPage(app::AudioBookQueue& queue, AudioPageServices services,
                  ClosedCallback onClosed = {}, QWidget* parent = nullptr);
    ~AudioBookPage() override;

    AudioBookSession& session() const { return *m_session; }
    AudioPlayerView& view() const { return *m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<AudioBookSession> m_session;
    AudioPlayerView* m_view;
    ClosedCallback m_onClosed;
    QPointer<toolkit::OverlayHost> m_overlay;
    QPointer<toolkit::Navigator> m_navigator;
};

// Ends a page's session without the page: it is kept until its close has run.
void closeDetached(std::unique_ptr<AudioPageSession> session);

}  // namespace quenlo::pages::audio

#pragma once

// The audio-book player page: the chapters of the app's audio-book queue with the current one in
// the middle, previous / play-pause / next, the speed and the progress. Its session plays and
// stores; the page shows it. Closing the page ends the session (a shared player is paused and
// stays loaded) and tells its owner, which floats the audio-book view. The same page is the
// panel of the audio-book mini player's sheet. UI thread.

#include "pages/audio/audio_page_frame.h"
#include "pages/audio/audio_player_view.h"
#include "pages/audio/data/audio_book_session.h"

#include <memory>

namespace quenlo::pages::audio {

class AudioBookPage : public AudioPageFrame {
    Q_OBJECT
public:
    AudioBookPage(app::AudioBookQueue& queue, AudioPageServices services,
                  ClosedCallback onClosed = {}, QWidget* parent = nullptr);
    ~AudioBookPage() override;

    AudioBookSession& session() const { return *m_session; }
    AudioPlayerView& view() const { return *m_view; }

private:
    std::unique_ptr<AudioBookSession> m_session;
    AudioPlayerView* m_view;
};

}  // namespace quenlo::pages::audio

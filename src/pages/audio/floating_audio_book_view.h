#pragma once

// The floating audio-book view: while an audio book's page is closed, a small button floats over
// every page with the chapter of the app's audio-book queue and a play/pause control over the
// shared player; a tap on it opens the audio-book page again, which takes the loaded chapter
// over. UI thread; made once by the audio pages, outliving the button it shows.

#include "app/audio_book_queue.h"
#include "app/ui/float_button.h"
#include "pages/audio/data/shared_audio_player.h"
#include "player/state_sink.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/overlay_host.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace quenlo::pages::audio {

class FloatingAudioBookView : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 50;

    FloatingAudioBookView(app::AudioBookQueue& queue, SharedAudioPlayer& player,
                          toolkit::FrameScheduler& frames, std::function<void()> openPage);
    ~FloatingAudioBookView() override;

    // Shows the view in the overlay when the queue is active and it is not shown yet.
    void showAudioBookPlayer(toolkit::OverlayHost& overlay);
    // Takes the view out (the audio-book page opened).
    void hide();
    bool isShown() const { return m_button != nullptr; }

    app::FloatButton* button() const { return m_button; }
    QLabel* chapterLabel() const { return m_chapter; }
    QToolButton* playButton() const { return m_play; }

private:
    void showPlaying(bool playing);

    app::AudioBookQueue& m_queue;
    SharedAudioPlayer& m_player;
    toolkit::FrameScheduler& m_frames;
    std::function<void()> m_openPage;
    QPointer<toolkit::OverlayHost> m_overlay;
    QPointer<app::FloatButton> m_button;
    QPointer<QLabel> m_chapter;
    QPointer<QToolButton> m_play;
    quenlo::player::Subscription m_playing;
};

}  // namespace quenlo::pages::audio

#pragma once

#include "pages/player/first_context_recorder.h"
#include "pages/player/player_page_holder.h"
#include "pages/player/subtitle_layer.h"
#include "platform/screen_wake_lock.h"
#include "player/player_facade.h"
#include "player/view/video_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace quenlo::pages::player {

// The picture of a video player page: the player's video view (black, centred, scaled by the
// holder's fit) with the subtitle layer over it unless the engine draws subtitles itself. It holds
// the screen wake lock while the player plays. The view is made once the player's engine handle is
// known and its output is found in `outputs`; without outputs the picture stays black. A second
// picture of the same output borrows the first one's view (one GL context draws an output) and
// gives it back when it goes. UI thread;
// the player and the holder outlive it.
class VideoPicture : public QWidget {
public:
    VideoPicture(std::shared_ptr<quenlo::player::PlayerFacade> player, PlayerPageHolder& holder,
                 std::shared_ptr<quenlo::player::VideoOutputManager> outputs,
                 platform::ScreenWakeLock* wakeLock, QWidget* parent = nullptr);
    ~VideoPicture() override;

    // Null until the output is found.
    quenlo::player::view::VideoView* view() const { return m_view; }
    // Null where the engine draws subtitles itself.
    SubtitleLayer* subtitles() const { return m_subtitles; }
    bool holdsWakeLock() const { return m_wakeHold.held(); }

    // The context the picture is shown in, set at its first show (see FirstContextRecorder).
    toolkit::ValueNotifier<BuildContext> context;
    FirstContextRecorder& firstContext() { return m_firstContext; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> findOutput(std::shared_ptr<quenlo::player::VideoOutputManager> outputs);
    void layoutChildren();

    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
    PlayerPageHolder& m_holder;
    QPointer<quenlo::player::view::VideoView> m_view;
    // The picture whose view this one shows while it lives (the embedded page's, for the
    // full-screen copy), or null when the view is its own.
    QPointer<VideoPicture> m_lender;
    SubtitleLayer* m_subtitles = nullptr;
    platform::WakeLockHold m_wakeHold;
    quenlo::player::Subscription m_playingSubscription;
    FirstContextRecorder m_firstContext{this, context};
};

}  // namespace quenlo::pages::player

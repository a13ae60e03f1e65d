#pragma once

// What the audio-book page and the music page share without their widgets: the player they
// drive (the shared one, or one of their own), the values their controls show, which follow the
// player's streams, the transport commands, the binding of the system media controls, and the
// release on close. The two sessions add their list logic on top.
//
// Thread: the UI worker. Owned by its page; close() ends it (the page awaits nothing: it runs it
// detached). A shared player is paused and left loaded on close; a player the session made
// itself is disposed.

#include "platform/audio_session.h"
#include "platform/clock.h"
#include "player/background_audio_handler.h"
#include "player/player_config.h"
#include "player/player_facade.h"
#include "player/state_sink.h"
#include "runtime/site_call.h"
#include "toolkit/value_notifier.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::pages::audio {

class SharedAudioPlayer;

// What start-up hands the audio pages; everything pointed to outlives every page.
struct AudioPageServices {
    runtime::SiteCall call;
    const quenlo::player::PlayerAppServices* playerServices = nullptr;  // required
    // The app's media-control handler (asked when a page opens; the media services start after
    // the pages are registered); empty or null: the system's controls are not bound.
    std::function<quenlo::player::BackgroundAudioHandler*()> audioHandler;
    // The player the pages share; none: each page makes its own (makePlayer) and disposes it.
    SharedAudioPlayer* sharedPlayer = nullptr;
    // Makes a page's own player; empty: the audio preset.
    std::function<std::shared_ptr<quenlo::player::PlayerFacade>()> makePlayer;
    const platform::Clock* clock = nullptr;  // null: the system's
};

class AudioPageSession : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    AudioPageSession(AudioPageServices services, QObject* parent = nullptr);
    ~AudioPageSession() override;

    toolkit::ValueNotifier<std::int64_t> position{0};  // ms
    toolkit::ValueNotifier<Duration> duration{Duration(0)};
    toolkit::ValueNotifier<Duration> buffer{Duration(0)};
    toolkit::ValueNotifier<bool> playing{false};
    toolkit::ValueNotifier<bool> loading{false};
    toolkit::ValueNotifier<double> rate{1.0};
    toolkit::ValueNotifier<int> currentIndex{0};
    toolkit::ValueNotifier<bool> hasNext{false};
    toolkit::ValueNotifier<bool> hasPrevious{false};

    const std::shared_ptr<quenlo::player::PlayerFacade>& player() const { return m_player; }
    bool ownsPlayer() const { return m_ownsPlayer; }
    // Whether the page is on screen: the automatic advance and the saving of positions need it.
    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }
    // The panel of a mini player's sheet leaves a shared player playing when it closes: the mini
    // player goes on with it. A page pauses it.
    void setLeavesPlayerPlaying(bool leaves) { m_leavesPlaying = leaves; }
    // The page's list scroll (index, animate); empty until the page has its list.
    std::function<void(int, bool)> scrollTo;

    // The play/pause control: nothing while the duration is zero.
    QCoro::Task<void> playOrPause();
    // The speed control: the next step, and the reset to 1.0.
    QCoro::Task<void> cycleRate();
    QCoro::Task<void> resetRate();
    // The slider: whole seconds. The sought second stays shown until the player's reports reach
    // it (see shownPositionMs).
    QCoro::Task<void> seekToSeconds(std::int64_t seconds);
    // How far before the sought spot the engine may land (it seeks to a key frame at or before
    // it): a report in that span is the seek's landing, shown as the sought spot.
    static constexpr std::int64_t kSeekLandingSlackMs = 1000;

    // Saves what must be saved, stops following the player, sets the media controls idle, then
    // pauses a shared player (unless it is left playing) or disposes the session's own one. Once
    // only.
    QCoro::Task<void> close();
    bool isClosed() const { return m_closed; }

protected:
    // Acquires the player and follows its streams; the subclasses call it when they start.
    void attachPlayer(quenlo::player::AudioHandlerBinding binding);
    const AudioPageServices& services() const { return m_services; }
    qint64 nowMs() const;
    quenlo::player::BackgroundAudioHandler* audioHandler() const {
        return m_services.audioHandler ? m_services.audioHandler() : nullptr;
    }

    // The subclasses' part of the streams.
    virtual void onCompleted(int code) = 0;
    virtual void onPositionMs(std::int64_t ms) { (void)ms; }
    virtual void onDurationKnown() {}
    virtual void onPaused() {}
    // Before the player is released.
    virtual QCoro::Task<void> beforeClose() { co_return; }

private:
    void follow();
    // What the page shows for a position the player reports, with a seek's spot held.
    std::int64_t shownPositionMs(std::int64_t reportedMs);

    AudioPageServices m_services;
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
    bool m_ownsPlayer = false;
    bool m_shown = true;
    bool m_leavesPlaying = false;
    bool m_closed = false;
    // The page's last seek while the reports have not reached its spot: where the player stood
    // and the spot (ms).
    struct PendingSeek {
        std::int64_t fromMs = 0;
        std::int64_t toMs = 0;
    };
    std::optional<PendingSeek> m_seek;
    std::vector<quenlo::player::Subscription> m_subscriptions;
};

// Runs a command of a page control: failures (a disposed player, say) are logged, never thrown.
void runAudioCommand(QCoro::Task<void> task, const char* what);

}  // namespace quenlo::pages::audio

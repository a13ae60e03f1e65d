#pragma once

// The state of one video player page without its widgets: it follows the player's streams into
// notifiers, answers the opener's events, starts playback, turns positions and ends into the
// position reports, completions and retries the opener acts on, and pauses and resumes with the
// application.

#include "app/app_enums.h"
#include "app/event_channel.h"
#include "pages/player/player_page_holder.h"
#include "pages/player/system_volume.h"
#include "pages/player/timed_text_line.h"
#include "platform/screen_orientations.h"
#include "platform/screen_wake_lock.h"
#include "player/player_facade.h"
#include "player/state_sink.h"
#include "toolkit/frame_timer.h"
#include "toolkit/value_notifier.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::app {
class SettingsStore;
}

namespace quenlo::pages::player {

// What a page is given when it opens.
struct VideoPlayerInputs {
    PlayerPageHolder* holder = nullptr;  // not owned; lives as long as the process
    std::shared_ptr<quenlo::player::PlayerFacade> player;
    // The opener's channel while it is open, else null.
    app::EventChannelGetter openerChannel;
    // The video-site page's full-screen copy: it shares the embedded page's player and holder and
    // never starts playback itself.
    bool fullScreenCopy = false;
    // The loopback server's port, for script addresses; none before it is bound.
    std::function<std::optional<int>()> loopbackPort;
    // The frames and clock of the message and toast lines; the app's shared scheduler when null.
    toolkit::FrameScheduler* frames = nullptr;
    // The orientation setting kept for the process and saved on change; none in some tests.
    app::SettingsStore* settings = nullptr;
    // The system's preferred orientations; none where nothing may turn the screen.
    platform::ScreenOrientations* orientations = nullptr;
    // Where the page's picture finds the player's video output; none: a black picture.
    std::shared_ptr<quenlo::player::VideoOutputManager> videoOutputs;
    // The screen wake lock the picture holds while playing; none: nothing is held.
    platform::ScreenWakeLock* wakeLock = nullptr;
    // The system volume the level drags change; the page makes one over the player when none is
    // given, and its full-screen copy shares it.
    std::shared_ptr<SystemVolume> systemVolume;
    // The video-site page: opening and closing the full-screen copy leaves the window's own
    // full-screen state as it is.
    bool keepWindow = false;
};

// The volume and brightness display: shown or not, which level was changed last, both levels.
struct LevelOverlay {
    enum class Kind { None, Brightness, Volume };
    bool visible = false;
    Kind kind = Kind::None;
    double brightness = 1.0;
    double volume = 0.0;
    bool operator==(const LevelOverlay&) const = default;
};

// Which of the two skipped parts a skip control edits.
enum class SkipPart { Opening, Ending };

// UI thread. The page owns it; it cancels its subscriptions and its pending start when destroyed,
// and never outlives its player's streams (the page disposes the player after it).
class VideoPlayerSession : public QObject {
public:
    explicit VideoPlayerSession(VideoPlayerInputs inputs, QObject* parent = nullptr);
    ~VideoPlayerSession() override;

    // Subscribes to the opener and the player, copies the player's present state and schedules the
    // start of playback (not on the full-screen copy).
    void start();

    PlayerPageHolder& holder() const { return *m_inputs.holder; }
    const std::shared_ptr<quenlo::player::PlayerFacade>& player() const { return m_inputs.player; }
    bool isFullScreenCopy() const { return m_inputs.fullScreenCopy; }

    // Page notifiers, in milliseconds where they are times.
    toolkit::ValueNotifier<std::int64_t> positionMs{0};
    toolkit::ValueNotifier<std::int64_t> durationMs{0};
    toolkit::ValueNotifier<std::int64_t> bufferMs{0};
    toolkit::ValueNotifier<bool> playing{false};
    toolkit::ValueNotifier<bool> buffering{false};
    toolkit::ValueNotifier<bool> loading{false};
    toolkit::ValueNotifier<double> rate{1.0};
    toolkit::ValueNotifier<double> volume{100.0};
    toolkit::ValueNotifier<quenlo::player::Tracks> tracks;
    toolkit::ValueNotifier<quenlo::player::SelectedTracks> selection;
    toolkit::ValueNotifier<std::optional<std::int64_t>> videoWidth;
    toolkit::ValueNotifier<std::optional<std::int64_t>> videoHeight;
    // Playback speed, 0.25 to 4.0 by the speed cycle.
    toolkit::ValueNotifier<double> speed{1.0};
    // The orientation choice; the setting's default (rotate) until the stored one is read.
    toolkit::ValueNotifier<app::OrientationType> orientation{app::OrientationType::Rotate};
    // The engine's video parameters, for the media information.
    toolkit::ValueNotifier<quenlo::player::VideoParams> videoParams;
    // The last known video size (both sides above 0).
    toolkit::ValueNotifier<QSizeF> videoSize;
    // Loading and switching notices; short notices of gestures, speed, fit, orientation.
    TimedTextLine message;
    TimedTextLine toast;

    // Set while the user drags the progress bar: positions, seeks and the ending check wait.
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }
    // The cloud-drive page's stopped flag and the video-site page's play-data loading flag.
    bool isStopped() const { return m_stopped; }

    // The buttons that talk to the opener.
    void playNext();
    void playPrevious();
    // Reports position 0 (start again next time), then asks for the current item once more.
    void replay();
    void replayOnly();

    // The three cycling controls. Speed: +0.25 up to 4.0, then 0.25 (1.0 when reset). Fit: contain,
    // fill, none. Orientation: auto, rotate, land, port, saved as the setting `orientation`.
    void cycleSpeed(bool withToast, bool reset = false);
    void cycleFit(bool withToast);
    void cycleOrientation();
    // Applies an orientation choice to the system's preferred orientations.
    void applyOrientation(app::OrientationType choice);
    // Keeps the video size and, for the auto choice on a phone's full-screen page, turns the screen
    // to the shape of the video.
    void applyAutoOrientation(double width, double height);

    // Plays the line at `index` of the holder's lines from the current position.
    void switchLine(int index);

    // The skip panel's controls: minus/plus steps of 1000 ms within 0 to 900000 ms, a slider
    // moving, and a slider released.
    void stepSkip(SkipPart part, int direction);
    void dragSkip(SkipPart part, double value);
    void releaseSkip(SkipPart part, double value);

    // The control layer: shown, and hidden again 3000 ms later while playing (paused, it stays).
    toolkit::ValueNotifier<bool> controlsVisible{false};
    void keepControlsShown();
    void hideControls();
    // Cancels the pending auto-hide: shown controls stay until the user hides them.
    void cancelControlsHide();
    // A tap on the picture: a second tap within 300 ms keeps the controls shown, else it toggles
    // them.
    void tapPicture();
    // The time of day shown by the control layer, "HH:MM:SS", set every second.
    toolkit::ValueNotifier<QString> clockText;

    // The position shown while seeking by the buttons, keys or a drag. Each gesture starts it
    // from the playing position; the position listener leaves it alone.
    toolkit::ValueNotifier<std::int64_t> seekPreviewMs{0};
    toolkit::ValueNotifier<bool> seekPreviewActive{false};
    // The position the progress bar and its time text show: the preview while one is on.
    std::int64_t shownPositionMs() const {
        return seekPreviewActive.value() ? seekPreviewMs.value() : positionMs.value();
    }
    // The held seek: 0 none, 1 forward, -1 backward.
    toolkit::ValueNotifier<int> holdDirection{0};
    // Plays when paused, else pauses.
    void togglePlay();
    // 10000 ms back or forward from the playing position, within 0 and the duration.
    void stepSeek(bool forward);
    // A held seek (long press, arrow key held): 100 ms ticks that move the preview, or speed the
    // player up to x4 and then x8 when the seek speed-up is on and it plays forward.
    void startHold(int direction);
    void stopHold();
    // A horizontal drag over the picture: the full width covers the whole duration.
    void beginDragSeek();
    void dragSeekBy(double dx, double viewWidth);
    void endDragSeek();
    // Inverts the seek speed-up and stores it as the setting `seek_spu`.
    void toggleSeekSpeedUp();
    // The player's volume to 0 and back to what it was.
    void toggleMute();

    // Vertical drags over the picture: the left quarter changes the brightness, the right quarter
    // the system volume, by 1 for a drag over the shorter side; the middle half does nothing.
    toolkit::ValueNotifier<LevelOverlay> levelOverlay;
    // The page's own brightness, 0 to 1: the page dims its picture by the rest. 1 at start.
    toolkit::ValueNotifier<double> brightness{1.0};
    void beginLevelDrag();
    void dragLevel(double x, double dy, QSizeF view);
    // The wheel: the system volume up or down by `delta` (of 1).
    void nudgeVolume(double delta);

    // Whether the page runs on a desktop system; fixed when the session is made.
    bool isDesktop() const { return m_isDesktop; }

    // The application going to the background and coming back.
    void applicationPaused();
    void applicationResumed();

private:
    void onOpenerEvent(const app::AppEvent& event);
    void onStartEvent(const app::AppEvent& event);
    void onPosition(quenlo::player::Duration position);
    void onCompleted(int code);
    void post(app::AppEvent event) const;
    void postPosition(std::int64_t ms) const;
    void scheduleStart();
    void stopIfPlayingLater();
    void showMessage(const QString& text, int durationMs) { message.show(text, durationMs); }
    void showToast(const QString& text, int durationMs) { toast.show(text, durationMs); }
    bool mayTurnScreen() const;
    void postSkip(SkipPart part, std::int64_t value, bool lengths, bool report);

    void startSeekGesture();
    void holdTick();
    void seekTo(std::int64_t ms);
    std::int64_t clampToDuration(std::int64_t ms) const;
    void updateClock();
    void setVolumeLevel(LevelOverlay levels, double volume);
    void showLevels(LevelOverlay levels);

    VideoPlayerInputs m_inputs;
    bool m_isDesktop;
    toolkit::FrameScheduler& m_frames;
    toolkit::FrameTimer m_hideTimer;
    toolkit::FrameTimer m_holdTimer;
    toolkit::FrameTimer m_clockTimer;
    toolkit::FrameTimer m_levelTimer;
    quenlo::player::Subscription m_volumeSubscription;
    double m_lastVolume = 0.0;
    std::optional<qint64> m_lastTapMs;
    int m_holdTicks = 0;
    double m_savedRate = 1.0;
    double m_mutedVolume = 0.0;
    std::vector<quenlo::player::Subscription> m_playerSubscriptions;
    app::EventSubscription m_openerSubscription;
    bool m_dragging = false;
    bool m_stopped = false;
    bool m_resumeOnReturn = false;
    std::int64_t m_lastReportedMs = 0;
    // Whether the player's positions are those of the holder's current item: from the item's
    // first frame until it is stopped, replaced or opened again. Only then is a position reported.
    bool m_itemPositions = false;
};

}  // namespace quenlo::pages::player

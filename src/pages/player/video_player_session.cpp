/*
 * Drives one playback page: it mirrors the player's streams into observable values for the page,
 * turns user gestures into player calls, and trades app events with the opener that supplies the
 * items. start() wires this up, listening first and then copying the player's present state, so it
 * must run once and before the gestures are used. An opener event fills the shared page holder and
 * queues a start for the next event loop turn; position and completion updates then flow back as
 * posted events. Whether a position belongs to the current item is tracked by m_itemPositions,
 * which is cleared on each stop or start and set by the first frame. A full-screen copy works on
 * the same player and holder, but leaves starting, position reports and completion to the page it
 * covers.
 */
#include "pages/player/video_player_session.h"

#include "app/detached_task.h"
#include "app/settings_store.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/player/playback_start.h"

#include "platform/platform_kind.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace quenlo::pages::player {

namespace {

using app::AppEvent;
using quenlo::player::Duration;

// A position report is due once the position moved further than this from the last one.
constexpr std::int64_t kReportStepMs = 10000;
// An end of file this much before the ending (or earlier) is a cut-off stream, not an end.
constexpr std::int64_t kEarlyEndMarginMs = 8000;
// The end codes of the player's completed stream.
constexpr int kEndOfFile = 0;
// Besides arriving from the player, this code is given by onCompleted to an end of file that came
// too early, so both cases lead to the same retry.
constexpr int kEndByError = 4;
constexpr int kMessageUntilReplaced = -1;

std::int64_t toMs(Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The fits in their cycle order, with their wire names and UI texts.
struct FitEntry {
    VideoFit fit;
    const char* name;
    const char* textKey;
    const char* text;
};
constexpr std::array<FitEntry, 3> kFits{{
    {VideoFit::Contain, "contain", "fitContain", "默认"},
    {VideoFit::Fill, "fill", "fitFill", "填充"},
    {VideoFit::None, "none", "fitNone", "原始"},
}};

// The orientation choices in their cycle order (the setting is the position), with their texts.
struct OrientationEntry {
    app::OrientationType choice;
    const char* textKey;
    const char* text;
};
// cycleOrientation uses the enumerator's number as an index here, so row i must hold the choice
// whose value is i; reordering the rows would also change the meaning of settings already stored.
constexpr std::array<OrientationEntry, 4> kOrientations{{
    {app::OrientationType::Auto, "orientateAuto", "视频方向"},
    {app::OrientationType::Rotate, "orientateRotate", "跟随系统"},
    {app::OrientationType::Land, "orientateLand", "锁定横屏"},
    {app::OrientationType::Port, "orientatePort", "锁定竖屏"},
}};

// The match is exact and case-sensitive. An unknown name gives nullopt, on which onOpenerEvent
// leaves the current fit alone.
std::optional<VideoFit> fitFromName(const QString& name) {
    for (const FitEntry& e : kFits)
        if (name == QLatin1String(e.name)) return e.fit;
    return std::nullopt;
}

// The text comes from this source file and holds non-Latin characters, so it is read as UTF-8; the
// keys are plain Latin-1.
QString uiText(const char* key, const char* text) {
    return app::lookupUiText(QString::fromUtf8(text), QString::fromLatin1(key));
}

using platform::DeviceOrientation;
const std::vector<DeviceOrientation> kPortrait{DeviceOrientation::PortraitUp,
                                               DeviceOrientation::PortraitDown};
const std::vector<DeviceOrientation> kLandscape{DeviceOrientation::LandscapeLeft,
                                                DeviceOrientation::LandscapeRight};

// 900000 ms is 15 minutes. stepSkip applies this cap; dragSkip and releaseSkip pass on the value
// they are given.
constexpr std::int64_t kSkipMaxMs = 900000;
constexpr std::int64_t kSkipStepMs = 1000;
constexpr double kMaxSpeed = 4.0;
constexpr double kSpeedStep = 0.25;
constexpr int kShortToastMs = 1000;
constexpr qint64 kControlsHideMs = 3000;
// The comparison is a strict less-than, so taps up to 300 ms apart count as a double tap.
constexpr qint64 kDoubleTapMs = 301;
constexpr std::int64_t kStepSeekMs = 10000;
constexpr std::int64_t kHeldStepSpeedUpMs = 3000;
constexpr qint64 kHoldTickMs = 100;
constexpr int kFasterTick = 20;  // 2000 ms into a sped-up hold: x8
constexpr int kSpeedToastMs = 800;
constexpr qint64 kLevelOverlayMs = 200;

}  // namespace

// Members are initialised in the order the class declares them. The message and toast members read
// the parameter, so they belong before m_inputs, which moves from it; the timers take m_frames, so
// they belong after it.
VideoPlayerSession::VideoPlayerSession(VideoPlayerInputs inputs, QObject* parent)
    : QObject(parent),
      message(inputs.frames ? *inputs.frames : toolkit::FrameScheduler::shared()),
      toast(inputs.frames ? *inputs.frames : toolkit::FrameScheduler::shared()),
      m_inputs(std::move(inputs)),
      m_isDesktop(platform::isDesktopPlatform()),
      m_frames(m_inputs.frames ? *m_inputs.frames : toolkit::FrameScheduler::shared()),
      m_hideTimer(m_frames),
      m_holdTimer(m_frames),
      m_clockTimer(m_frames),
      m_levelTimer(m_frames) {
    // Holder and player are used without a null check from here on. The assertion is active in
    // debug builds only, so the caller has to supply both.
    Q_ASSERT(m_inputs.holder && m_inputs.player);
}

VideoPlayerSession::~VideoPlayerSession() = default;

void VideoPlayerSession::start() {
    if (m_inputs.openerChannel) {
        if (app::EventChannel* channel = m_inputs.openerChannel())
            m_openerSubscription =
                channel->subscribe([this](const AppEvent& event) { onOpenerEvent(event); });
    }

    auto& streams = m_inputs.player->streams();
    // The callbacks capture this, so their subscriptions are kept in the session.
    auto keep = [this](quenlo::player::Subscription s) {
        m_playerSubscriptions.push_back(std::move(s));
    };
    // Width and height arrive as separate events, so between the two this may see a new width with
    // an old height; the second event corrects it. A size not yet known is passed as 0, which
    // applyAutoOrientation ignores.
    const auto followVideoSize = [this] {
        applyAutoOrientation(double(videoWidth.value().value_or(0)),
                             double(videoHeight.value().value_or(0)));
    };
    keep(streams.width.listen([this, followVideoSize](const auto& v) {
        videoWidth.setValue(v);
        followVideoSize();
    }));
    keep(streams.height.listen([this, followVideoSize](const auto& v) {
        videoHeight.setValue(v);
        followVideoSize();
    }));
    keep(streams.videoParams.listen(
        [this](const quenlo::player::VideoParams& v) { videoParams.setValue(v); }));
    // A known duration ends the buffering display, except during a drag, when the display is left
    // as it is.
    keep(streams.duration.listen([this](Duration d) {
        durationMs.setValue(toMs(d));
        if (!m_dragging) buffering.setValue(false);
    }));
    keep(streams.playing.listen([this](bool v) { playing.setValue(v); }));
    keep(streams.position.listen([this](Duration d) { onPosition(d); }));
    keep(streams.completed.listen([this](int code) { onCompleted(code); }));
    keep(streams.rate.listen([this](double v) { rate.setValue(v); }));
    keep(streams.buffering.listen([this](bool v) {
        if (!m_dragging) buffering.setValue(v);
    }));
    keep(streams.buffer.listen([this](Duration d) { bufferMs.setValue(toMs(d)); }));
    keep(streams.volume.listen([this](double v) { volume.setValue(v); }));
    keep(streams.tracks.listen([this](const auto& v) { tracks.setValue(v); }));
    keep(streams.track.listen([this](const auto& v) { selection.setValue(v); }));
    // A new playlist voids what was known of the old media. Buffering shows at once if an entry is
    // selected (index 0 or more); a negative index shows it only while dragging.
    keep(streams.playlist.listen([this](const quenlo::player::MediaPlaylist& list) {
        buffering.setValue(m_dragging || list.index >= 0);
        bufferMs.setValue(0);
        tracks.setValue({});
        selection.setValue({});
    }));

    // A stored number that matches no choice is dropped, and orientation keeps its initial value.
    if (m_inputs.settings) {
        if (auto stored =
                app::enumAt<app::OrientationType>(m_inputs.settings->orientationSetting()))
            orientation.setValue(*stored);
    }
    if (mayTurnScreen()) applyOrientation(orientation.value());
    // The size of a video already playing (the full-screen copy opens over it): its streams
    // told it before this page listened.
    const quenlo::player::PlayerState& now = m_inputs.player->state();
    videoWidth.setValue(now.width);
    videoHeight.setValue(now.height);
    followVideoSize();

    durationMs.setValue(toMs(now.duration));
    bufferMs.setValue(toMs(now.buffer));
    playing.setValue(now.playing);
    volume.setValue(now.volume);
    positionMs.setValue(toMs(now.position));
    // Taking the present position as the last reported one means that joining a running video does
    // not trigger a report by itself.
    m_lastReportedMs = positionMs.value();
    rate.setValue(now.rate);
    videoParams.setValue(now.videoParams);
    buffering.setValue(now.buffering);
    tracks.setValue(now.tracks);
    selection.setValue(now.track);

    if (m_inputs.systemVolume) {
        m_lastVolume = m_inputs.systemVolume->volume();
        LevelOverlay levels = levelOverlay.value();
        levels.volume = m_lastVolume;
        levelOverlay.setValue(levels);
        // Outside changes update m_lastVolume but not the overlay, which beginLevelDrag brings up
        // to date before a drag.
        m_volumeSubscription =
            m_inputs.systemVolume->listen([this](double v) { m_lastVolume = v; });
    }

    // The video-site page shows the clock only on its full-screen copy.
    if (holder().kind() == PlayerPageKind::Pan || m_inputs.fullScreenCopy) {
        updateClock();
        m_clockTimer.start(
            1000, [this] { updateClock(); }, true);
    }

    // The full-screen copy joins a player that is already running; starting here would open the
    // item a second time.
    if (!m_inputs.fullScreenCopy) scheduleStart();
}

void VideoPlayerSession::updateClock() {
    clockText.setValue(QDateTime::fromMSecsSinceEpoch(m_frames.clock().epochMs())
                           .toString(QStringLiteral("HH:mm:ss")));
}

// Whether to hide is decided when the 3000 ms are up, not when the timer is set, so a pause made
// in the meantime keeps the controls on screen.
void VideoPlayerSession::keepControlsShown() {
    controlsVisible.setValue(true);
    m_hideTimer.start(kControlsHideMs, [this] {
        // Paused, the controls stay until the user hides them.
        if (playing.value()) controlsVisible.setValue(false);
    });
}

void VideoPlayerSession::cancelControlsHide() {
    m_hideTimer.stop();
}

void VideoPlayerSession::hideControls() {
    m_hideTimer.stop();
    controlsVisible.setValue(false);
}

// A single tap toggles, taking a running hide timer as the sign that the controls are up. The
// second tap of a double tap shows them instead: with taps at 0 and 200 ms, the second would
// otherwise hide what the first had just shown.
void VideoPlayerSession::tapPicture() {
    const qint64 now = m_frames.clock().epochMs();
    if (m_lastTapMs && now - *m_lastTapMs < kDoubleTapMs)
        keepControlsShown();
    else if (!m_hideTimer.isActive())
        keepControlsShown();
    else
        hideControls();
    m_lastTapMs = now;
}

// The player's own state is asked here, not the mirrored playing value, which follows it through a
// stream.
void VideoPlayerSession::togglePlay() {
    if (m_inputs.player->state().playing)
        app::runDetached(m_inputs.player->pause(), QStringLiteral("player page: pause"));
    else
        app::runDetached(m_inputs.player->play(), QStringLiteral("player page: play"));
    keepControlsShown();
}

// The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when the
// bounds are reversed. With a duration of 0 the result is 0.
std::int64_t VideoPlayerSession::clampToDuration(std::int64_t ms) const {
    return std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(0, durationMs.value()));
}

void VideoPlayerSession::seekTo(std::int64_t ms) {
    app::runDetached(m_inputs.player->seek(std::chrono::milliseconds(ms)),
                     QStringLiteral("player page: seek"));
}

// While a preview or a hold is running its value must be kept, because dragSeekBy and holdTick add
// to it step by step.
void VideoPlayerSession::startSeekGesture() {
    // Every gesture starts from where the player is, never from an earlier gesture's value.
    if (!seekPreviewActive.value() && !m_holdTimer.isActive())
        seekPreviewMs.setValue(positionMs.value());
}

// Steps from the current position and seeks at once, without showing a preview: from 25000 ms
// forward goes to 35000, and from 4000 ms back goes to 0.
void VideoPlayerSession::stepSeek(bool forward) {
    startSeekGesture();
    const std::int64_t next =
        clampToDuration(seekPreviewMs.value() + (forward ? kStepSeekMs : -kStepSeekMs));
    seekPreviewMs.setValue(next);
    seekTo(next);
}

// The direction is a factor as well as a sign: holdTick multiplies its step by it, and 0 stands
// for no hold. Reversing during a hold restores the rate and restarts the tick count, while the
// running timer carries on.
void VideoPlayerSession::startHold(int direction) {
    if (holdDirection.value() != 0 && holdDirection.value() != direction) {
        app::runDetached(m_inputs.player->rate(m_savedRate), QStringLiteral("player page: rate"));
        m_holdTicks = 0;
    }
    holdDirection.setValue(direction);
    if (m_holdTimer.isActive()) return;
    startSeekGesture();
    // Read only when no hold is running; during one, the player's rate may be the x4 or x8 set by
    // holdTick, and stopHold would then restore that.
    m_savedRate = m_inputs.player->state().rate;
    m_holdTicks = 0;
    m_holdTimer.start(
        kHoldTickMs, [this] { holdTick(); }, true);
}

// Runs every 100 ms in one of two ways: holding forward with speed-up on and the player playing
// raises the playback rate, while any other hold moves the preview position.
void VideoPlayerSession::holdTick() {
    keepControlsShown();
    ++m_holdTicks;
    const bool speedUp = holder().seekSpeedUp.value();
    if (holdDirection.value() > 0 && speedUp && m_inputs.player->state().playing) {
        // With the preview off, stopHold restores the rate but does not seek.
        seekPreviewActive.setValue(false);
        // The rate is sent just at the two changes, x4 on tick 1 and x8 on tick 20, not on every
        // tick.
        if (m_holdTicks == 1 || m_holdTicks == kFasterTick) {
            const double fast = m_holdTicks == 1 ? 4.0 : 8.0;
            app::runDetached(m_inputs.player->rate(fast), QStringLiteral("player page: rate"));
            showToast(QStringLiteral("x%1").arg(int(fast)), kSpeedToastMs);
        }
        return;
    }
    seekPreviewActive.setValue(true);
    // With speed-up on, a tick moves 3000 ms, otherwise 10000 ms. Holding back with speed-up on
    // takes 60000 to 57000 in one tick.
    const std::int64_t step = (speedUp ? kHeldStepSpeedUpMs : kStepSeekMs) * holdDirection.value();
    const std::int64_t next = clampToDuration(seekPreviewMs.value() + step);
    // With speed-up on the picture follows once a second, every tenth tick. Without it the player
    // is first moved by stopHold.
    if (speedUp && m_holdTicks % 10 == 0) seekTo(next);
    seekPreviewMs.setValue(next);
}

// Does nothing when no hold is running, so a stray release cannot overwrite the player's rate with
// an old m_savedRate. The preview flag must be read before it is cleared, as it decides whether to
// seek.
void VideoPlayerSession::stopHold() {
    if (!m_holdTimer.isActive()) return;
    m_holdTimer.stop();
    app::runDetached(m_inputs.player->rate(m_savedRate), QStringLiteral("player page: rate"));
    // A hold that only sped the player up leaves the position where playing took it.
    if (seekPreviewActive.value()) seekTo(seekPreviewMs.value());
    seekPreviewActive.setValue(false);
    holdDirection.setValue(0);
    m_holdTicks = 0;
}

// The preview is not yet made active, so a drag that ends without moving leaves the position
// alone: endDragSeek finds no preview and returns.
void VideoPlayerSession::beginDragSeek() {
    startSeekGesture();
}

// The full view width stands for the full duration, and dx is the movement since the last call.
// With 600000 ms across 1000 units, a dx of 5 adds 3000 ms. The player itself is not moved until
// endDragSeek.
void VideoPlayerSession::dragSeekBy(double dx, double viewWidth) {
    if (durationMs.value() <= 0 || viewWidth <= 0) return;
    startSeekGesture();
    seekPreviewActive.setValue(true);
    keepControlsShown();
    std::int64_t next = seekPreviewMs.value() +
                        std::int64_t(std::floor(double(durationMs.value()) / viewWidth * dx));
    if (next > durationMs.value()) next = durationMs.value();
    if (next < 1) next = 0;
    seekPreviewMs.setValue(next);
}

void VideoPlayerSession::endDragSeek() {
    if (!seekPreviewActive.value()) return;
    seekPreviewActive.setValue(false);
    seekTo(seekPreviewMs.value());
}

// holdTick reads this value on every tick, so a change takes effect even within a running hold.
void VideoPlayerSession::toggleSeekSpeedUp() {
    const bool on = !holder().seekSpeedUp.value();
    holder().seekSpeedUp.setValue(on);
    if (m_inputs.settings) m_inputs.settings->setSeekSpuSetting(on);
}

// This is the player's own volume, separate from the system volume that dragLevel and nudgeVolume
// change. The level before muting is kept, so 70 goes to 0 and back to 70.
void VideoPlayerSession::toggleMute() {
    const double now = m_inputs.player->state().volume;
    if (now > 0) {
        m_mutedVolume = now;
        app::runDetached(m_inputs.player->volume(0), QStringLiteral("player page: mute"));
    } else {
        app::runDetached(m_inputs.player->volume(m_mutedVolume),
                         QStringLiteral("player page: unmute"));
    }
}

// dragLevel adds to the levels held in the overlay, so they have to be set to the present ones
// first; otherwise a drag would continue from where an earlier one ended.
void VideoPlayerSession::beginLevelDrag() {
    LevelOverlay levels = levelOverlay.value();
    levels.brightness = brightness.value();
    levels.volume = m_lastVolume;
    levelOverlay.setValue(levels);
}

// The left quarter of the view sets brightness, the right quarter volume, and the middle half
// nothing. Moving up gives a negative dy and raises the level; the shorter side is the full range.
// In an 800 by 400 view, x below 200 is brightness, and a dy of -40 lifts 0.5 to 0.6.
void VideoPlayerSession::dragLevel(double x, double dy, QSizeF view) {
    const double scale = std::min(view.width(), view.height());
    if (scale <= 0) return;
    const double change = dy / scale;
    LevelOverlay levels = levelOverlay.value();
    if (x < view.width() / 4) {
        levels.brightness = std::clamp(levels.brightness - change, 0.0, 1.0);
        levels.kind = LevelOverlay::Kind::Brightness;
        brightness.setValue(levels.brightness);
        showLevels(levels);
    } else if (x > view.width() - view.width() / 4) {
        setVolumeLevel(levels, levels.volume - change);
    }
}

void VideoPlayerSession::nudgeVolume(double delta) {
    setVolumeLevel(levelOverlay.value(), m_lastVolume + delta);
}

void VideoPlayerSession::setVolumeLevel(LevelOverlay levels, double volume) {
    levels.volume = std::clamp(volume, 0.0, 1.0);
    levels.kind = LevelOverlay::Kind::Volume;
    if (m_inputs.systemVolume) m_inputs.systemVolume->setVolume(levels.volume);
    // Stored at once instead of waiting for the system's notice, so quick nudges add up, also when
    // there is no system volume to send one.
    m_lastVolume = levels.volume;
    showLevels(levels);
}

void VideoPlayerSession::showLevels(LevelOverlay levels) {
    levels.visible = true;
    levelOverlay.setValue(levels);
    m_levelTimer.start(kLevelOverlayMs, [this] {
        // The overlay is read again when the time is up, so hiding it does not bring back the
        // levels it had when the timer was set.
        LevelOverlay hidden = levelOverlay.value();
        hidden.visible = false;
        levelOverlay.setValue(hidden);
    });
}

// While this is set, onPosition returns at once, so the shown position stays still and no position
// is reported or checked against the skip lengths.
void VideoPlayerSession::setDragging(bool dragging) {
    m_dragging = dragging;
}

void VideoPlayerSession::post(AppEvent event) const {
    app::postAppEvent(m_inputs.openerChannel ? m_inputs.openerChannel() : nullptr,
                      std::move(event));
}

// The order of the values is part of the event: item, opening, ending, position. postSkip builds
// the same event with its own lengths.
void VideoPlayerSession::postPosition(std::int64_t ms) const {
    const PlayerPageHolder& h = holder();
    post(AppEvent(h.events().playPos, h.currentItem.value(), h.openingMs.value(),
                  h.endingMs.value(), ms));
}

void VideoPlayerSession::playNext() {
    post(AppEvent(holder().events().playNext));
}

void VideoPlayerSession::playPrevious() {
    post(AppEvent(holder().events().playPrev));
}

// Position 0 is posted before the replay, so a listener that saves positions has the start by the
// time it handles the replay. replayOnly leaves the saved position as it is.
void VideoPlayerSession::replay() {
    postPosition(0);
    replayOnly();
}

void VideoPlayerSession::replayOnly() {
    post(AppEvent(holder().events().playReplay));
}

void VideoPlayerSession::scheduleStart() {
    // The open resets the position; the item's own positions begin with its first frame.
    m_itemPositions = false;
    // The zero timer lets the current event handler finish first, so startPlayback sees the holder
    // fully updated. With this as its context, the call is dropped if the session is destroyed
    // before then.
    QTimer::singleShot(0, this, [this] {
        app::runDetached(
            startPlayback(holder(), m_inputs.player,
                          m_inputs.loopbackPort ? m_inputs.loopbackPort() : std::nullopt),
            QStringLiteral("player page: start of playback"));
    });
}

// Whether the player is playing is checked when the timer fires, not when the stop is requested.
void VideoPlayerSession::stopIfPlayingLater() {
    QTimer::singleShot(0, this, [player = m_inputs.player] {
        if (player->state().playing)
            app::runDetached(player->stop(), QStringLiteral("player page: stop"));
    });
}

// The names for loaded data and fit are optional and are tested before use, as not every page has
// them.
void VideoPlayerSession::onOpenerEvent(const AppEvent& event) {
    const PlayerPageEvents& names = holder().events();
    PlayerPageHolder& h = holder();
    if (event.is(names.startPlay)) {
        onStartEvent(event);
    } else if (event.is(names.stopPlay)) {
        // The item is being left: the stop's reset to 0 must not reach its saved position.
        m_itemPositions = false;
        stopIfPlayingLater();
        m_stopped = true;
        loading.setValue(true);
    } else if (names.playDataLoaded && event.is(*names.playDataLoaded)) {
        m_stopped = false;
    } else if (event.is(names.hadPrev)) {
        h.hasPrevious.setValue(event.item<bool>(1));
    } else if (event.is(names.hadNext)) {
        h.hasNext.setValue(event.item<bool>(1));
    } else if (event.is(names.startEnd)) {
        h.openingMs.setValue(event.item<std::int64_t>(1));
        h.endingMs.setValue(event.item<std::int64_t>(2));
    } else if (event.is(names.retryStart)) {
        const QString attempt = QString::number(event.item<std::int64_t>(1));
        showMessage(app::lookupUiText(QStringLiteral("播放出错，正在重试，第%1次!").arg(attempt),
                                      QStringLiteral("playRetry"), {attempt}),
                    1000);
    } else if (event.is(names.retryOver)) {
        showMessage(app::lookupUiText(QStringLiteral("播放失败!"), QStringLiteral("playError")),
                    kMessageUntilReplaced);
    } else if (names.fit && event.is(*names.fit)) {
        if (auto fit = fitFromName(event.item<QString>(1))) h.fit.setValue(*fit);
    }
}

// Items 1 to 7 are urls, headers, extra values, the item, opening, ending and resume point; item 8
// is read for Vod pages alone. The holder is filled before the start is queued, because
// startPlayback works from it.
void VideoPlayerSession::onStartEvent(const AppEvent& event) {
    PlayerPageHolder& h = holder();
    if (h.kind() == PlayerPageKind::Pan) m_stopped = false;
    const auto& urls = event.item<base::ValueMap>(1);
    const auto& headers = event.item<base::ValueMap>(2);
    const auto& extra = event.item<base::ValueMap>(3);
    const std::any& item = event.rawItem(4);
    const auto opening = event.item<std::int64_t>(5);
    const auto ending = event.item<std::int64_t>(6);
    const auto resume = event.item<std::int64_t>(7);
    if (h.kind() == PlayerPageKind::Vod) h.videoItem.setValue(event.rawItem(8));
    // What the player reports from here until the new item's first frame is of no item.
    m_itemPositions = false;
    h.firstFrame = false;
    h.currentItem.setValue(item);
    h.openingMs.setValue(opening);
    h.endingMs.setValue(ending);
    h.urls.setValue(urls);
    h.headers.setValue(headers);
    h.extra.setValue(extra);
    h.subtitles.setValue(std::nullopt);
    h.audios.setValue(std::nullopt);
    h.resumeMs.setValue(resume);

    if (urls.empty()) {
        showMessage(
            app::lookupUiText(QStringLiteral("播放地址获取失败!"), QStringLiteral("playUrlError")),
            kMessageUntilReplaced);
    } else {
        showMessage(QString(), 400);
        // A chosen line is kept if the new item offers it too; otherwise the first key of the map
        // is taken. With a single url the choice is left untouched.
        if (urls.size() > 1 &&
            (h.selectedLine.value().isEmpty() || !urls.contains(h.selectedLine.value())))
            h.selectedLine.setValue(urls.begin()->first);
    }
    if (!m_inputs.fullScreenCopy) scheduleStart();
}

// The checks run in a fixed order: first frame, jump to the start point, end threshold, then the
// periodic report. Each one relies on the state left by those before it.
void VideoPlayerSession::onPosition(Duration position) {
    if (m_dragging) return;
    const std::int64_t pos = toMs(position);
    positionMs.setValue(pos);
    if (m_inputs.fullScreenCopy) return;
    PlayerPageHolder& h = holder();
    if (h.firstFrame && pos > 0) {
        h.firstFrame = false;
        loading.setValue(false);
        // The first frame of the item opened last: its positions count from here, measured from
        // its start (a resume point is sought below, and reported once reached).
        m_itemPositions = true;
        m_lastReportedMs = 0;
    }
    // A stop's or a load's reset, or the stream of a file left behind, belongs to no item.
    if (!m_itemPositions) return;
    if (h.seekTargetMs > 0 && pos > 0 && pos < h.seekTargetMs) {
        app::runDetached(m_inputs.player->seek(std::chrono::milliseconds(h.seekTargetMs)),
                         QStringLiteral("player page: seek to the start point"));
        // Cleared so that the jump is made once. With a target of 90000 and a first position of
        // 40, the player is sent to 90000, and 40 is not reported because it is within 10000 of
        // the last report, 0.
        h.seekTargetMs = -1;
    }
    const std::int64_t duration = durationMs.value();
    // Ends the item early where its ending starts. With a duration of 2700000 and a threshold of
    // 90000, position 2611000 leaves 89000 and completes it. A threshold of 0 turns the check off.
    if (h.endThresholdMs > 0 && pos > 0 && duration > 0 && duration - pos < h.endThresholdMs) {
        h.endThresholdMs = -1;
        postPosition(0);
        post(AppEvent(h.events().playCompleted));
        return;
    }
    // The value -1 marks an item already completed here; further reports would overwrite the 0
    // just posted as its position.
    if (h.endThresholdMs < 0) return;
    // The distance counts in both directions, so a long seek back is reported too. Exactly 10000
    // ms is not yet enough.
    if (std::llabs(pos - m_lastReportedMs) <= kReportStepMs) return;
    m_lastReportedMs = pos;
    postPosition(pos);
}

// Negative codes are ignored, and codes other than end of file and error just clear the loading
// state. The full-screen copy posts nothing, so one ending is not announced twice.
void VideoPlayerSession::onCompleted(int code) {
    if (code < 0) return;
    if (!m_inputs.fullScreenCopy) {
        int outcome = code;
        const std::int64_t duration = durationMs.value();
        if (code == kEndOfFile && duration > 0) {
            // With a duration of 2700000 and an ending of 60000 the limit is 2632000: an end of
            // file at 2000000 becomes a retry, one at 2692000 completes the item. The max with 0
            // keeps short videos from getting a negative limit.
            const std::int64_t limit =
                std::max<std::int64_t>(0, duration - holder().endingMs.value() - kEarlyEndMarginMs);
            if (positionMs.value() < limit) {
                // Where a cut-off item stood, for its retry; an item that never showed a frame
                // keeps the position it was started from.
                if (m_itemPositions) postPosition(positionMs.value());
                outcome = kEndByError;
            }
        }
        // Only a natural end completes the item; a stop or a replaced file is no end of it.
        if (outcome == kEndOfFile) {
            postPosition(0);
            post(AppEvent(holder().events().playCompleted));
        } else if (outcome == kEndByError) {
            post(AppEvent(holder().events().playRetry));
        }
    }
    loading.setValue(false);
}

bool VideoPlayerSession::mayTurnScreen() const {
    // The embedded video-site page leaves the screen as it is; only its full-screen copy turns it.
    return !m_isDesktop && (holder().kind() == PlayerPageKind::Pan || m_inputs.fullScreenCopy);
}

void VideoPlayerSession::cycleSpeed(bool withToast, bool reset) {
    double next = 1.0;
    if (!reset) {
        // Steps from the chosen speed, not the player's rate, which a hold may have raised for a
        // while. After 4.0 comes 0.25; quarters are exact in binary, so the comparison has no
        // rounding error.
        next = speed.value() + kSpeedStep;
        if (next > kMaxSpeed) next = kSpeedStep;
    }
    speed.setValue(next);
    app::runDetached(m_inputs.player->rate(next), QStringLiteral("player page: speed"));
    if (withToast) showToast(QStringLiteral("x") + QString::number(next, 'f', 2), kShortToastMs);
}

void VideoPlayerSession::cycleFit(bool withToast) {
    const VideoFit current = holder().fit.value();
    std::size_t i = 0;
    for (std::size_t k = 0; k < kFits.size(); ++k)
        if (kFits[k].fit == current) i = (k + 1) % kFits.size();
    const FitEntry& next = kFits[i];
    // A Pan page sets the fit itself. Other kinds post the wire name, and the holder changes when
    // a fit event reaches onOpenerEvent; their event names must therefore include fit, which is
    // dereferenced unchecked.
    if (holder().kind() == PlayerPageKind::Pan)
        holder().fit.setValue(next.fit);
    else
        post(AppEvent(*holder().events().fit, QString::fromLatin1(next.name)));
    if (withToast) showToast(uiText(next.textKey, next.text), kShortToastMs);
}

void VideoPlayerSession::cycleOrientation() {
    const std::size_t i = (std::size_t(orientation.value()) + 1) % kOrientations.size();
    const OrientationEntry& next = kOrientations[i];
    if (m_inputs.settings) m_inputs.settings->setOrientationSetting(int(i));
    // Must be set before applyOrientation, because its Auto branch ends in applyAutoOrientation,
    // which acts only if this value is already Auto.
    orientation.setValue(next.choice);
    applyOrientation(next.choice);
    showToast(uiText(next.textKey, next.text), kShortToastMs);
}

void VideoPlayerSession::applyOrientation(app::OrientationType choice) {
    using app::OrientationType;
    if (choice == OrientationType::Auto) {
        applyAutoOrientation(double(videoWidth.value().value_or(0)),
                             double(videoHeight.value().value_or(0)));
        return;
    }
    if (!m_inputs.orientations) return;
    if (choice == OrientationType::Rotate) {
        std::vector<DeviceOrientation> all = kPortrait;
        all.insert(all.end(), kLandscape.begin(), kLandscape.end());
        m_inputs.orientations->setPreferredOrientations(all);
    } else {
        m_inputs.orientations->setPreferredOrientations(
            choice == OrientationType::Land ? kLandscape : kPortrait);
    }
}

// The video size is published even where the screen may not be turned. Nearly square pictures,
// with a ratio from 0.95 to 1.05, leave the orientation as it is: 1920 by 1080 gives 1.78 and
// landscape, 1000 by 1000 changes nothing.
void VideoPlayerSession::applyAutoOrientation(double width, double height) {
    if (width <= 0 || height <= 0) return;
    videoSize.setValue(QSizeF(width, height));
    if (!mayTurnScreen() || orientation.value() != app::OrientationType::Auto) return;
    if (!m_inputs.orientations) return;
    const double ratio = width / height;
    if (ratio > 1.05)
        m_inputs.orientations->setPreferredOrientations(kLandscape);
    else if (ratio < 0.95)
        m_inputs.orientations->setPreferredOrientations(kPortrait);
}

// The index counts the url map in its key order. The current position becomes the resume point so
// the new line continues there; at position 0 the earlier resume point stays.
void VideoPlayerSession::switchLine(int index) {
    PlayerPageHolder& h = holder();
    if (index < 0 || index >= h.urls.value().size()) return;
    h.selectedLine.setValue((h.urls.value().begin() + index)->first);
    if (positionMs.value() > 0) h.resumeMs.setValue(positionMs.value());
    showMessage(QString(), 400);
    scheduleStart();
}

// The lengths flag announces the new skip lengths; the report flag arms them for the running item
// and posts its position. The holder's own lengths are not written here but change when a startEnd
// event arrives.
void VideoPlayerSession::postSkip(SkipPart part, std::int64_t value, bool lengths, bool report) {
    PlayerPageHolder& h = holder();
    const std::int64_t opening = part == SkipPart::Opening ? value : h.openingMs.value();
    const std::int64_t ending = part == SkipPart::Ending ? value : h.endingMs.value();
    if (lengths) post(AppEvent(h.events().startEnd, opening, ending));
    if (!report) return;
    // onPosition acts on these: a new opening makes it jump there if playback is still before it,
    // and a new ending replaces a threshold already used up.
    if (part == SkipPart::Opening)
        h.seekTargetMs = value;
    else
        h.endThresholdMs = value;
    // Built by hand because postPosition takes the lengths from the holder, which may still have
    // the old ones.
    post(AppEvent(h.events().playPos, h.currentItem.value(), opening, ending, positionMs.value()));
}

// Moves by one second within 0 and the cap: 500 goes down to 0, and 899500 goes up to 900000.
void VideoPlayerSession::stepSkip(SkipPart part, int direction) {
    const std::int64_t now =
        part == SkipPart::Opening ? holder().openingMs.value() : holder().endingMs.value();
    const std::int64_t next = direction < 0 ? std::max<std::int64_t>(0, now - kSkipStepMs)
                                            : std::min(now + kSkipStepMs, kSkipMaxMs);
    postSkip(part, next, true, true);
}

// Announces the lengths without arming them, so playback does not jump while the slider is still
// moving.
void VideoPlayerSession::dragSkip(SkipPart part, double value) {
    postSkip(part, std::int64_t(value), true, false);
}

void VideoPlayerSession::releaseSkip(SkipPart part, double value) {
    // The drag's changes already posted the new lengths: the release writes and reports once.
    postSkip(part, std::int64_t(value), false, true);
}

// Remembers whether the pause was made here, so that a video the user had already paused stays
// paused on return.
void VideoPlayerSession::applicationPaused() {
    m_resumeOnReturn = m_inputs.player->state().playing;
    if (m_resumeOnReturn)
        app::runDetached(m_inputs.player->pause(), QStringLiteral("player page: pause"));
}

void VideoPlayerSession::applicationResumed() {
    if (!m_resumeOnReturn) return;
    // Acted on once: a later return must not restart a player the user paused meanwhile.
    m_resumeOnReturn = false;
    // Playback may have been started again in the meantime, in which case there is nothing to
    // resume.
    if (!m_inputs.player->state().playing)
        app::runDetached(m_inputs.player->play(), QStringLiteral("player page: play"));
}

}  // namespace quenlo::pages::player

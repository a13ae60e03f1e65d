/*
 * Connects the background audio session with a page's player in both directions.
 * initBackgroundAudioHandler ends any earlier binding, then follow subscribes to the player's
 * streams; an event updates the shared Binding, and publishState sends its values out as one fresh
 * playback state. Session actions travel the other way, to the player or to the page's callbacks.
 * m_binding decides who may publish: stopFollowing clears it before cancelling, so a late event of
 * an older binding changes only values that nobody reads.
 */
#include "player/background_audio_handler.h"

#include "base/app_log.h"
#include "platform/platform_kind.h"
#include "player/player_facade.h"

namespace quenlo::player {

using namespace platform;
using std::chrono::microseconds;

// The working values of one binding; late events of an older binding find it no longer live.
struct BackgroundAudioHandler::Binding {
    std::vector<Subscription> subscriptions;
    Duration position{0};
    Duration duration{0};
    Duration bufferedPosition{0};
    bool buffering = false;
    bool playing = false;
    // Negative while the media has not ended; 4 is reported as an error, any other value from 0 up
    // as completed.
    int endCode = -1;
    double speed = 1.0;
    AudioRepeatMode repeatMode = AudioRepeatMode::None;
    AudioShuffleMode shuffleMode = AudioShuffleMode::None;
    AudioMediaItem item = startItem();

    static AudioMediaItem startItem() {
        AudioMediaItem i;
        i.id = i.title = QStringLiteral("undefine");
        return i;
    }
};

namespace {

const MediaControl kPrevious{"drawable/audio_service_skip_previous", "Previous",
                             MediaAction::SkipToPrevious};
const MediaControl kPause{"drawable/audio_service_pause", "Pause", MediaAction::Pause};
const MediaControl kPlay{"drawable/audio_service_play_arrow", "Play", MediaAction::Play};
const MediaControl kNext{"drawable/audio_service_skip_next", "Next", MediaAction::SkipToNext};

// The order of the tests matters: an end code outranks buffering, and buffering outranks a known
// duration. After a playlist change the code is -1, buffering is true and the duration 0, which
// gives Buffering; a duration of 200 s then clears buffering and gives Ready.
AudioProcessingState processingStateOf(int endCode, bool buffering, Duration duration) {
    if (endCode >= 0)
        return endCode == 4 ? AudioProcessingState::Error : AudioProcessingState::Completed;
    if (buffering) return AudioProcessingState::Buffering;
    if (duration > Duration(0)) return AudioProcessingState::Ready;
    return currentPlatformKind() == PlatformKind::IOS ? AudioProcessingState::Ready
                                                      : AudioProcessingState::Idle;
}

}  // namespace

// The stream callbacks hold a bare this pointer, so they have to be cancelled and the binding let
// go before the object disappears.
BackgroundAudioHandler::~BackgroundAudioHandler() {
    stopFollowing();
}

AudioServiceConfig backgroundAudioConfig() {
    AudioServiceConfig c;
    c.notificationChannelId = QStringLiteral("org.quenlo.quenlo.app.channel.audio");
    c.notificationChannelName = QStringLiteral("Audio playback");
    c.notificationIcon = QStringLiteral("mipmap/ic_launcher");
    return c;
}

QCoro::Task<BackgroundAudioHandler*> startBackgroundAudio(AudioSession& session) {
    AudioHandler* handler = co_await session.start(
        [] { return std::make_unique<BackgroundAudioHandler>(); }, backgroundAudioConfig());
    // The cast holds because the factory passed above makes exactly this type.
    co_return static_cast<BackgroundAudioHandler*>(handler);
}

void initBackgroundAudioHandler(BackgroundAudioHandler& handler, PlayerFacade& facade,
                                AudioHandlerBinding binding) {
    // Has to run before the two assignments below: it cancels the old subscriptions and also
    // clears the player and callbacks, so running it later would wipe the new ones.
    publishIdleAudioState(handler);
    handler.m_player = facade.platformPlayer();
    handler.m_callbacks = std::move(binding);
    if (!handler.m_player) return;
    auto working = std::make_shared<BackgroundAudioHandler::Binding>();
    // Set before follow, because a step publishes only when its binding equals m_binding; an event
    // delivered during listen would otherwise be stored but not published.
    handler.m_binding = working;
    handler.follow(working);
}

void BackgroundAudioHandler::follow(const std::shared_ptr<Binding>& binding) {
    // Callbacks hold the binding weakly: the binding owns the subscriptions, so the callbacks must
    // not keep it alive in turn. Once it is gone, the lock fails before this is touched.
    std::weak_ptr<Binding> weak = binding;
    // Each step stores its value in its own binding, then publishes while that binding is live.
    auto on = [this, weak](auto step) {
        return [this, weak, step](const auto& value) {
            auto b = weak.lock();
            if (!b) return;
            step(*b, value);
            if (b == m_binding) publishState(*b);
        };
    };
    PlayerStreams& s = m_player->streams();
    auto& subs = binding->subscriptions;
    subs.push_back(s.duration.listen(on([this, weak](Binding& b, Duration v) {
        b.duration = v;
        b.buffering = false;
        b.item.duration = v;
        // The item goes out only here, so one read from a playlist event waits for the next
        // duration. The lock succeeds, as the wrapper above holds the binding while the step runs.
        if (weak.lock() == m_binding) publishMediaItem(b.item);
    })));
    subs.push_back(s.playing.listen(on([](Binding& b, bool v) { b.playing = v; })));
    subs.push_back(s.position.listen(on([](Binding& b, Duration v) { b.position = v; })));
    subs.push_back(s.completed.listen(on([](Binding& b, int v) {
        b.endCode = v;
        if (v >= 0) b.buffering = false;
    })));
    subs.push_back(s.buffering.listen(on([](Binding& b, bool v) { b.buffering = v; })));
    subs.push_back(s.buffer.listen(on([](Binding& b, Duration v) { b.bufferedPosition = v; })));
    subs.push_back(s.playlist.listen(on([](Binding& b, const MediaPlaylist& list) {
        const bool valid = list.index >= 0;
        // A new current item starts from zero, and the end code is reset so that a finished
        // chapter does not keep reporting Completed. Buffering then stays true until a duration,
        // an end or a buffering event clears it. A negative index means no current item, hence no
        // buffering.
        b.buffering = valid;
        b.position = b.duration = b.bufferedPosition = Duration(0);
        b.endCode = -1;
        // Index 2 in a list of 2 returns here. In this case, and for media without a usable extra,
        // the previous item is kept.
        if (!valid || list.index >= std::int64_t(list.medias.size())) return;
        const auto& extras = list.medias[size_t(list.index)].extras();
        if (!extras) return;
        if (const base::Value* item = extras->find(QStringLiteral("audio_service"));
            item && item->isMap())
            b.item = audioMediaItemFromValue(*item);
    })));
    subs.push_back(s.rate.listen(on([](Binding& b, double v) { b.speed = v; })));
    if (m_callbacks.repeatModes) {
        subs.push_back(m_callbacks.repeatModes->listen(
            on([](Binding& b, AudioRepeatMode v) { b.repeatMode = v; })));
    }
    if (m_callbacks.shuffleModes) {
        subs.push_back(m_callbacks.shuffleModes->listen(
            on([](Binding& b, AudioShuffleMode v) { b.shuffleMode = v; })));
    }
}

void BackgroundAudioHandler::publishState(const Binding& b) {
    AudioPlaybackState state;
    state.controls = {kPrevious, b.playing ? kPause : kPlay, kNext};
    // Points into the controls above: index 1 is the play or pause button.
    state.compactControlIndices = {1};
    state.systemActions = {MediaAction::Seek, MediaAction::SeekBackward, MediaAction::SeekForward};
    state.processingState = processingStateOf(b.endCode, b.buffering, b.duration);
    state.playing = b.playing;
    state.position = b.position;
    state.bufferedPosition = b.bufferedPosition;
    state.speed = b.speed;
    state.repeatMode = b.repeatMode;
    state.shuffleMode = b.shuffleMode;
    state.updateTime = QDateTime::currentDateTimeUtc();
    publishPlaybackState(std::move(state));
}

void BackgroundAudioHandler::stopFollowing() {
    // Clearing m_binding first makes events that arrive during the cancels stale, and turns a
    // nested call into a no-op.
    auto binding = std::exchange(m_binding, nullptr);
    if (!binding) return;
    // Cancelled from a list of their own: a cancel that reaches back here changes nothing.
    auto subscriptions = std::exchange(binding->subscriptions, {});
    for (auto& s : subscriptions) {
        // Caught one by one, so that a failing cancel does not leave the rest subscribed, and so
        // that nothing is thrown out of the destructor, which would end the process.
        try {
            s.cancel();
        } catch (...) {
            base::logError(QStringLiteral("Audio handler: a subscription did not cancel: ") +
                           base::describeCurrentException());
        }
    }
}

void publishIdleAudioState(BackgroundAudioHandler& handler) {
    // Without a live binding nothing is published, so a repeated call sends no second idle state;
    // the members below are cleared in either case.
    if (handler.m_binding) {
        AudioPlaybackState idle;
        idle.compactControlIndices = {0, 1, 3};
        idle.updateTime = QDateTime::currentDateTimeUtc();
        handler.publishPlaybackState(std::move(idle));
        handler.stopFollowing();
    }
    handler.m_player.reset();
    handler.m_callbacks.skipToNext = {};
    handler.m_callbacks.skipToPrevious = {};
    // The page owns these two streams, so the pointers are dropped with the binding, after the
    // subscriptions to them were cancelled.
    handler.m_callbacks.repeatModes = nullptr;
    handler.m_callbacks.shuffleModes = nullptr;
}

// Actions from the session.

QCoro::Task<> BackgroundAudioHandler::play() {
    // The local copy keeps the player alive across the await, even if the handler is unbound
    // meanwhile.
    if (auto p = m_player; p && !p->state().playing) co_await p->play();
}

QCoro::Task<> BackgroundAudioHandler::pause() {
    if (auto p = m_player; p && p->state().playing) co_await p->pause();
}

QCoro::Task<> BackgroundAudioHandler::stop() {
    auto p = m_player;
    if (!p) co_return;
    if (p->state().playing) co_await p->pause();
    co_await p->seek(Duration(0));
}

QCoro::Task<> BackgroundAudioHandler::skipToNext() {
    // Called through a copy: the callback may rebind the handler, which replaces the stored
    // function while it is still running.
    if (auto next = m_callbacks.skipToNext) next();
    co_return;
}

QCoro::Task<> BackgroundAudioHandler::skipToPrevious() {
    if (auto previous = m_callbacks.skipToPrevious) previous();
    co_return;
}

QCoro::Task<> BackgroundAudioHandler::seek(microseconds position) {
    auto p = m_player;
    // Both ends are allowed. While the duration is still 0, only a seek to 0 gets through.
    if (!p || position < microseconds(0) || position > p->state().duration) co_return;
    co_await p->seek(position);
}

QCoro::Task<> BackgroundAudioHandler::setRepeatMode(AudioRepeatMode mode) {
    if (auto set = m_callbacks.setRepeatMode) set(mode);
    co_return;
}

QCoro::Task<> BackgroundAudioHandler::setShuffleMode(AudioShuffleMode mode) {
    if (auto set = m_callbacks.setShuffleMode) set(mode);
    co_return;
}

}  // namespace quenlo::player

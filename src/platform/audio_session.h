#pragma once

#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::platform {

// The background audio session: the process's one media session that shows a notification (on
// phones) or drives the system's media controls (MPRIS on Linux, the media transport controls on
// Windows), fed by the app's handler and sending the user's media actions back to it.

enum class AudioProcessingState { Idle, Loading, Buffering, Ready, Completed, Error };
enum class AudioRepeatMode { None, One, All, Group };
enum class AudioShuffleMode { None, All, Group };
enum class MediaAction {
    Stop,
    Pause,
    Play,
    Rewind,
    SkipToPrevious,
    SkipToNext,
    FastForward,
    Seek,
    SeekBackward,
    SeekForward,
    SetRepeatMode,
    SetShuffleMode,
};

// A button of the notification or the system controls.
struct MediaControl {
    QString icon;
    QString label;
    MediaAction action;
    bool operator==(const MediaControl&) const = default;
};

// What the handler publishes as the session's playback state.
struct AudioPlaybackState {
    std::vector<MediaControl> controls;
    std::vector<int> compactControlIndices;
    std::vector<MediaAction> systemActions;
    AudioProcessingState processingState = AudioProcessingState::Idle;
    bool playing = false;
    std::chrono::microseconds position{0};
    std::chrono::microseconds bufferedPosition{0};
    double speed = 1.0;
    AudioRepeatMode repeatMode = AudioRepeatMode::None;
    AudioShuffleMode shuffleMode = AudioShuffleMode::None;
    QDateTime updateTime;
};

// One item of the session.
struct AudioMediaItem {
    QString id;
    QString title;
    std::optional<QString> album;
    std::optional<QString> artist;
    std::optional<QString> genre;
    std::optional<std::chrono::microseconds> duration;
    std::optional<QString> artUri;
    bool playable = true;
    base::ValueMap extras;
    bool operator==(const AudioMediaItem&) const = default;
};

// Reads an item from its map form (the "audio_service" extra of a medium): id, title, album,
// artist, genre, artUri (texts), duration (integer milliseconds), playable (truth value), extras
// (map). Absent or mistyped fields stay absent.
AudioMediaItem audioMediaItemFromValue(const base::Value& value);

// The fixed configuration the session starts with.
struct AudioServiceConfig {
    QString notificationChannelId;
    QString notificationChannelName;
    QString notificationIcon;
    bool notificationClickResumes = true;
    bool notificationClickOpensApp = true;
    bool ongoingNotification = true;
    bool stopForegroundOnPause = true;
    std::chrono::milliseconds fastForwardInterval{10000};
    std::chrono::milliseconds rewindInterval{10000};
};

// The app's handler as the session sees it: actions go in, states and items come out (the
// handler publishes them with publishPlaybackState and publishMediaItem). UI worker only.
class AudioHandler : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> skipToNext() = 0;
    virtual QCoro::Task<> skipToPrevious() = 0;
    virtual QCoro::Task<> seek(std::chrono::microseconds position) = 0;
    virtual QCoro::Task<> setRepeatMode(AudioRepeatMode mode) = 0;
    virtual QCoro::Task<> setShuffleMode(AudioShuffleMode mode) = 0;

    const AudioPlaybackState& playbackState() const { return m_playbackState; }
    const std::optional<AudioMediaItem>& mediaItem() const { return m_mediaItem; }
    // Never changed by this app's handler.
    const std::vector<AudioMediaItem>& queue() const { return m_queue; }
    const QString& queueTitle() const { return m_queueTitle; }

signals:
    void playbackStateChanged(const quenlo::platform::AudioPlaybackState& state);
    void mediaItemChanged(const quenlo::platform::AudioMediaItem& item);

protected:
    void publishPlaybackState(AudioPlaybackState state);
    void publishMediaItem(AudioMediaItem item);

private:
    AudioPlaybackState m_playbackState;
    std::optional<AudioMediaItem> m_mediaItem;
    std::vector<AudioMediaItem> m_queue;
    QString m_queueTitle;
};

class AudioSession;

// The session's platform side: what shows the session to the user and sends the user's actions to
// the session's requests. Each operation is awaited before the next one starts.
class AudioSessionPlatform {
public:
    virtual ~AudioSessionPlatform() = default;
    // Once, when the session starts; `session` routes requests (it waits for the handler).
    virtual QCoro::Task<> configure(const AudioServiceConfig& config, AudioSession& session) = 0;
    virtual QCoro::Task<> updateMediaControls(const AudioPlaybackState& state) = 0;
    virtual QCoro::Task<> updateMediaMetadata(const AudioMediaItem& item) = 0;
    // When an idle state follows one that was not idle.
    virtual QCoro::Task<> stopService() = 0;
};

// The background audio session over one platform side. Forwards every state and item the
// handler publishes to the platform side in order (control indices of the compact view that name
// no control are dropped first), stops the service when the state turns idle, and routes the
// platform side's requests to the handler, holding them until the handler exists. The session
// itself turns fast-forward and rewind into seeks and a media-button click into play, pause or a
// skip. UI worker only; the platform side outlives the session.
class AudioSession : public QObject {
    Q_OBJECT
public:
    using HandlerFactory = std::function<std::unique_ptr<AudioHandler>()>;

    explicit AudioSession(AudioSessionPlatform& platform, QObject* parent = nullptr);
    ~AudioSession() override;

    // Configures the platform side, then makes the handler with `factory` (once) and returns it.
    QCoro::Task<AudioHandler*> start(HandlerFactory factory, AudioServiceConfig config);
    AudioHandler* handler() const { return m_handler.get(); }

    // Requests from the platform side.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> stop();
    QCoro::Task<> skipToNext();
    QCoro::Task<> skipToPrevious();
    QCoro::Task<> seek(std::chrono::microseconds position);
    QCoro::Task<> setRepeatMode(AudioRepeatMode mode);
    QCoro::Task<> setShuffleMode(AudioShuffleMode mode);
    // By the configured interval from the published position, kept within 0 and the item's
    // duration (0 without one).
    QCoro::Task<> fastForward();
    QCoro::Task<> rewind();
    // A media-button click: play or pause by the last published playing flag, or a skip.
    enum class MediaButton { Media, Next, Previous };
    QCoro::Task<> click(MediaButton button);

private:
    using Request = std::function<QCoro::Task<>(AudioHandler&)>;
    QCoro::Task<> route(Request request);
    void forward(std::function<QCoro::Task<>()> step);
    QCoro::Task<> drainForwards();
    QCoro::Task<> seekBy(std::chrono::milliseconds delta);

    AudioSessionPlatform& m_platform;
    AudioServiceConfig m_config;
    std::unique_ptr<AudioHandler> m_handler;
    std::vector<Request> m_heldRequests;  // until the handler exists
    std::deque<std::function<QCoro::Task<>()>> m_forwards;
    bool m_forwarding = false;
    AudioProcessingState m_lastProcessingState = AudioProcessingState::Idle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The compact view's control indices that name one of the state's controls.
std::vector<int> validCompactControlIndices(const AudioPlaybackState& state);

}  // namespace quenlo::platform

#pragma once

#include "player/completion.h"
#include "player/native_libraries.h"
#include "player/platform_player.h"
#include "player/player_event_port.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::player {

class MpvBindings;

// The native player over one libmpv engine. UI worker only; held by shared pointer so that event
// handling in flight keeps it alive.
//
// Every command body runs under playerLock() (shared by all players, first come first served)
// and first passes the guard: it fails with PlayerStateError "Already disposed." after dispose,
// and with the recorded start-up failure when the engine could not start (at once, never
// waiting); otherwise it waits for the engine to report readiness and, when a video output is
// expected, for that output (bounded). A command changes the state field it owns first and
// publishes it, then calls the engine; engine result codes are ignored. The rest of the state
// follows the engine's events, which arrive through PlayerEventPort.
class Player : public PlatformPlayer, public std::enable_shared_from_this<Player> {
public:
    using Hook = std::function<QCoro::Task<>()>;

    // Longest a command waits for an expected video output before going on without it.
    static constexpr std::chrono::milliseconds kVideoOutputWait{5000};

    // Makes a player over the libmpv file at `libraryPath` and queues its engine start on
    // playerLock(); returns at once. A library that does not open makes the start fail.
    static std::shared_ptr<Player> create(PlayerConfig config, QString libraryPath = libmpvPath());
    // How many players exist in the process (disposed or not).
    static int liveCount();
    // How many disposals are still running in the process: from dispose() until the engine is
    // destroyed (or the dispose has failed). The program's end gives them turns of the loop,
    // bounded.
    static int disposalsInFlight();
    ~Player() override;

    QCoro::Task<> open(Media media, FileOptions options = {}) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(Duration position) override;
    QCoro::Task<> rate(double value) override;
    QCoro::Task<> volume(double value) override;
    QCoro::Task<> setSubtitleTrack(SubtitleTrack track) override;
    QCoro::Task<> setAudioTrack(AudioTrack track) override;
    QCoro::Task<> setVideoTrack(VideoTrack track) override;
    // Under the lock, without waiting for readiness; refused after dispose.
    QCoro::Task<> setOption(QString name, QString value) override;
    QCoro::Task<> stop() override;
    // Silences the engine when it is up, marks the player disposed, closes the sinks, runs the
    // dispose callbacks and stops event delivery; the engine is destroyed once the event being
    // handled (if any) has finished. Never waits for readiness.
    QCoro::Task<> dispose() override;
    // The engine handle once the start has finished (null when it failed or after dispose).
    QCoro::Task<mpv_handle*> handle() override;
    // Passes the guard, then sets an engine property as text, outside the lock.
    QCoro::Task<> setProperty(QString name, QString value);
    // Sets a list option to exactly these entries; each entry stays whole (an address with ":" or
    // "," in it is never split). Fails as setProperty does.
    QCoro::Task<> setListProperty(QString name, QStringList entries);

    // Handles one engine event; PlayerEventPort calls it one event at a time.
    QCoro::Task<> handlePlayerEvent(PlayerEvent event);

    const Completion& initialization() const { return m_initialization; }
    // Succeeds once the engine handle has been destroyed.
    const Completion& engineDestroyed() const { return m_engineDestroyed; }
    bool isDisposed() const { return m_disposed; }
    std::vector<Hook>& onLoadHooks() { return m_onLoadHooks; }
    std::vector<Hook>& onUnloadHooks() { return m_onUnloadHooks; }

    // The engine properties set at start, in order, for a configuration on the current platform.
    static std::vector<std::pair<QString, QString>> engineProperties(const PlayerConfig& config);

private:
    Player(PlayerConfig config, const QString& libraryPath);

    // An observed property: its engine format and the step its reports take. Early steps also run
    // before the player is ready. Reports of a property of the file are dropped from a stop until
    // the next file starts.
    struct ObservedProperty {
        const char* name;
        mpv_format format;
        void (Player::*apply)(const base::Value&);
        bool early;
        bool ofTheFile;
    };
    static const ObservedProperty kObservedProperties[];

    QCoro::Task<> initializePlayerEngine();
    mpv_handle* createMpvHandle(const std::vector<std::pair<QString, QString>>& startOptions);
    QCoro::Task<> commandGuard();
    mpv_handle* engine() const;
    std::optional<bool> engineFlag(const char* name);
    void releaseEngine();
    static QCoro::Task<> deliver(std::weak_ptr<Player> player, PlayerEvent event);
    static QCoro::Task<> destroyWhenIdle(std::shared_ptr<MpvBindings> bindings, mpv_handle* handle,
                                         Completion idle, Completion destroyed);

    // Command bodies; the caller holds playerLock().
    QCoro::Task<> openBody(Media media, FileOptions options);
    QCoro::Task<> playBody();
    QCoro::Task<> pauseBody();
    QCoro::Task<> playOrPause(bool allowReplay);
    QCoro::Task<> seekBody(Duration position);
    QCoro::Task<> setSubtitleTrackBody(SubtitleTrack track);
    QCoro::Task<> setAudioTrackBody(AudioTrack track);
    QCoro::Task<> setVideoTrackBody(VideoTrack track);
    // Sets the engine's vid, aid or sid and puts the track into the selection.
    template <TrackKind Kind>
    void applyTrack(Track<Kind> track);
    QCoro::Task<> stopBody(bool fromOpen);
    QCoro::Task<> disposeBody();

    // Event handling, one per observed property and event kind.
    QCoro::Task<> onPropertyChange(const PlayerEvent& event, bool beforeReady);
    void onStartFile(const PlayerEvent& event);
    void onEndFile(const PlayerEvent& event);
    bool isOfAStoppedLoad(const PlayerEvent& event) const;
    void onLogMessage(const PlayerEvent& event);
    QCoro::Task<> onHook(const PlayerEvent& event);
    QCoro::Task<> runHooks(const std::vector<Hook>& hooks);
    void applyRequestHeaders();
    void reportEngineError(int code);
    void onPause(const base::Value& v);
    void onCoreIdle(const base::Value& v);
    void onBufferingFlag(const base::Value& v);
    void onCacheTime(const base::Value& v);
    void onTimePos(const base::Value& v);
    void onDuration(const base::Value& v);
    void onVolume(const base::Value& v);
    void onSubText(const base::Value& v);
    void onSecondarySubText(const base::Value& v);
    void onPlaylist(const base::Value& v);
    void onTrackList(const base::Value& v);
    void onAudioParams(const base::Value& v);
    void onVideoOutParams(const base::Value& v);
    void onAudioBitrate(const base::Value& v);
    void onAudioDevice(const base::Value& v);
    void onAudioDeviceList(const base::Value& v);
    void onCurrentAudioOutput(const base::Value& v);
    QCoro::Task<> updateLocalBitrate();
    std::optional<Media> currentMedia() const;

    std::shared_ptr<MpvBindings> m_bindings;  // null when the library did not open
    QString m_bindingsError;
    mpv_handle* m_handle = nullptr;  // set by the start; cleared when event delivery stops
    Completion m_initialization;
    Completion m_engineDestroyed;
    bool m_disposed = false;
    bool m_playRequested = false;
    bool m_bufferingOnIdle = true;
    // A stopped file's reports may still be queued (in the engine or in the event port) when the
    // next file opens; applied then, they would be published as the new item's (its position
    // saved under the new item, its end taken for the new one's). Entries below
    // m_firstCurrentEntry belong to stopped loads; the file's own properties count again once a
    // current entry has started, since the engine reports in order.
    std::int64_t m_firstCurrentEntry = 0;
    bool m_currentFileStarted = true;
    std::vector<Media> m_currentMedias;  // keeps the last opened media's extras and headers alive
    std::vector<Hook> m_onLoadHooks;
    std::vector<Hook> m_onUnloadHooks;
    // The sound outputs asked for (the configuration's, or the last `ao` option set); no device
    // of them opening is logged once per player.
    QString m_audioOutputs;
    bool m_toldNoSoundDevice = false;
};

}  // namespace quenlo::player

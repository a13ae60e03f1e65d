#pragma once

#include "player/completion.h"
#include "player/media.h"
#include "player/player_config.h"
#include "player/player_state.h"

#include <QCoro/QCoroTask>

#include <mpv/client.h>

#include <functional>
#include <memory>
#include <vector>

namespace quenlo::player {

// Per-file engine options given with a file (name, value), in order.
using FileOptions = std::vector<std::pair<QString, QString>>;

// The common part of the player a facade holds: configuration, state record, sinks and streams,
// readiness and video-output readiness, dispose callbacks. UI worker only. Commands are
// asynchronous and fail with a PlayerError.
class PlatformPlayer {
public:
    using DisposeCallback = std::function<QCoro::Task<>()>;

    explicit PlatformPlayer(PlayerConfig config);
    virtual ~PlatformPlayer();
    PlatformPlayer(const PlatformPlayer&) = delete;
    PlatformPlayer& operator=(const PlatformPlayer&) = delete;

    const PlayerConfig& config() const { return m_config; }
    const PlayerState& state() const { return m_state; }
    // Built on first use; the same object for the player's life.
    PlayerStreams& streams();
    // The unpublished sinks (audio parameters, bit rate, devices, error...) for listeners that need
    // them.
    PlayerSinks& sinks() { return m_sinks; }

    // Completes once the engine is up (or fails when it could not start).
    const Completion& ready() const { return m_ready; }
    // A video output holder attaches itself; commands then wait (bounded) for its output.
    void expectVideoOutput() { m_videoOutputExpected = true; }
    Completion& videoOutputReady() { return m_videoOutputReady; }
    void addDisposeCallback(DisposeCallback callback) {
        m_disposeCallbacks.push_back(std::move(callback));
    }

    virtual QCoro::Task<> open(Media media, FileOptions options = {}) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(Duration position) = 0;
    virtual QCoro::Task<> rate(double value) = 0;
    virtual QCoro::Task<> volume(double value) = 0;
    virtual QCoro::Task<> setSubtitleTrack(SubtitleTrack track) = 0;
    virtual QCoro::Task<> setAudioTrack(AudioTrack track) = 0;
    virtual QCoro::Task<> setVideoTrack(VideoTrack track) = 0;
    virtual QCoro::Task<> setOption(QString name, QString value) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual QCoro::Task<mpv_handle*> handle() = 0;

protected:
    // Replaces the state by a copy with the given fields.
    void changeState(const PlayerStateChanges& changes) {
        m_state = copyPlayerState(m_state, changes);
    }
    // Closes the sinks, then runs the dispose callbacks in order (a failing one is printed).
    QCoro::Task<> closePlayerStreams();

    PlayerConfig m_config;
    PlayerState m_state;
    PlayerSinks m_sinks;
    std::unique_ptr<PlayerStreams> m_streams;
    Completion m_ready;
    bool m_videoOutputExpected = false;
    Completion m_videoOutputReady;
    std::vector<DisposeCallback> m_disposeCallbacks;
};

// The web's player: no engine; every command but dispose is refused with its bracketed name.
class WebPlayerStub : public PlatformPlayer {
public:
    using PlatformPlayer::PlatformPlayer;

    QCoro::Task<> open(Media media, FileOptions options = {}) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(Duration position) override;
    QCoro::Task<> rate(double value) override;
    QCoro::Task<> volume(double value) override;
    QCoro::Task<> setSubtitleTrack(SubtitleTrack track) override;
    QCoro::Task<> setAudioTrack(AudioTrack track) override;
    QCoro::Task<> setVideoTrack(VideoTrack track) override;
    QCoro::Task<> setOption(QString name, QString value) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;
    QCoro::Task<mpv_handle*> handle() override;
};

}  // namespace quenlo::player

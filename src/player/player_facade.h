#pragma once

#include "player/platform_player.h"

#include <memory>

namespace quenlo::player {

// The player object a page holds. It forwards each command to its platform player: the native
// Player on Windows, Linux, macOS, iOS and Android; the WebPlayerStub, which refuses every command
// but dispose with "[<command>] is not implemented"; or nothing on any other system, where every
// command completes without effect. UI worker only. The page disposes it.
class PlayerFacade {
public:
    explicit PlayerFacade(PlayerConfig config);
    // Over a given platform player (none allowed).
    explicit PlayerFacade(std::shared_ptr<PlatformPlayer> platformPlayer);

    QCoro::Task<> open(Media media, FileOptions options = {});
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(Duration position);
    QCoro::Task<> rate(double value);
    QCoro::Task<> volume(double value);
    QCoro::Task<> setSubtitleTrack(SubtitleTrack track);
    QCoro::Task<> setAudioTrack(AudioTrack track);
    QCoro::Task<> setVideoTrack(VideoTrack track);
    QCoro::Task<> setOption(QString name, QString value);
    QCoro::Task<> stop();
    QCoro::Task<> dispose();
    QCoro::Task<mpv_handle*> handle();

    // Throw std::logic_error when there is no platform player.
    const PlayerState& state() const;
    PlayerStreams& streams();

    const std::shared_ptr<PlatformPlayer>& platformPlayer() const { return m_platformPlayer; }

private:
    std::shared_ptr<PlatformPlayer> m_platformPlayer;
};

// The shell's release of a page's player: the facade's dispose, for pages that schedule it and
// never await it. Failures are logged.
QCoro::Task<> disposePlayer(std::shared_ptr<PlayerFacade> facade);

}  // namespace quenlo::player

/*
 * Gives the app one player object whether or not the platform has a native player. Commands are
 * forwarded to a shared platform player; without one they finish and do nothing, and handle()
 * gives null, while state() and streams() throw because they have no object to refer to. A
 * command's error reaches whoever awaits it, except in the dispose function at the end, which logs
 * it.
 */
#include "player/player_facade.h"

#include "base/app_log.h"
#include "player/player.h"

#include <stdexcept>

namespace quenlo::player {

namespace {

std::shared_ptr<PlatformPlayer> createPlatformPlayer(PlayerConfig config) {
    if (!hasNativePlayer()) return nullptr;
    return Player::create(std::move(config));
}

}  // namespace

PlayerFacade::PlayerFacade(PlayerConfig config)
    : m_platformPlayer(createPlatformPlayer(std::move(config))) {}

// A null pointer is accepted and behaves like a platform without a native player.
PlayerFacade::PlayerFacade(std::shared_ptr<PlatformPlayer> platformPlayer)
    : m_platformPlayer(std::move(platformPlayer)) {}

// Each forward keeps the platform player alive until its command has finished.
QCoro::Task<> PlayerFacade::open(Media media, FileOptions options) {
    // The arguments are taken by value, because the coroutine may be suspended after its caller's
    // variables are gone.
    if (auto p = m_platformPlayer) co_await p->open(std::move(media), std::move(options));
}
QCoro::Task<> PlayerFacade::play() {
    if (auto p = m_platformPlayer) co_await p->play();
}
QCoro::Task<> PlayerFacade::pause() {
    if (auto p = m_platformPlayer) co_await p->pause();
}
QCoro::Task<> PlayerFacade::seek(Duration position) {
    if (auto p = m_platformPlayer) co_await p->seek(position);
}
QCoro::Task<> PlayerFacade::rate(double value) {
    if (auto p = m_platformPlayer) co_await p->rate(value);
}
QCoro::Task<> PlayerFacade::volume(double value) {
    if (auto p = m_platformPlayer) co_await p->volume(value);
}
QCoro::Task<> PlayerFacade::setSubtitleTrack(SubtitleTrack track) {
    if (auto p = m_platformPlayer) co_await p->setSubtitleTrack(std::move(track));
}
QCoro::Task<> PlayerFacade::setAudioTrack(AudioTrack track) {
    if (auto p = m_platformPlayer) co_await p->setAudioTrack(std::move(track));
}
QCoro::Task<> PlayerFacade::setVideoTrack(VideoTrack track) {
    if (auto p = m_platformPlayer) co_await p->setVideoTrack(std::move(track));
}
QCoro::Task<> PlayerFacade::setOption(QString name, QString value) {
    if (auto p = m_platformPlayer) co_await p->setOption(std::move(name), std::move(value));
}
QCoro::Task<> PlayerFacade::stop() {
    if (auto p = m_platformPlayer) co_await p->stop();
}
// The pointer is kept, so a command given after dispose still reaches the platform player, which
// has to answer it.
QCoro::Task<> PlayerFacade::dispose() {
    if (auto p = m_platformPlayer) co_await p->dispose();
}
QCoro::Task<mpv_handle*> PlayerFacade::handle() {
    if (auto p = m_platformPlayer) co_return co_await p->handle();
    co_return nullptr;
}

const PlayerState& PlayerFacade::state() const {
    if (!m_platformPlayer) throw std::logic_error("No platform player.");
    return m_platformPlayer->state();
}

PlayerStreams& PlayerFacade::streams() {
    if (!m_platformPlayer) throw std::logic_error("No platform player.");
    return m_platformPlayer->streams();
}

// Holding the facade by value keeps it alive until dispose has finished, even when the caller
// drops its own pointer. The facade must not be null.
QCoro::Task<> disposePlayer(std::shared_ptr<PlayerFacade> facade) {
    try {
        co_await facade->dispose();
    } catch (...) {
        base::logError(QStringLiteral("Player dispose failed: ") +
                       base::describeCurrentException());
    }
}

}  // namespace quenlo::player

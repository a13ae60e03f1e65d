/*
 * Supplies the engine-independent half of a player: streams built over its sinks, and the close a
 * derived class runs while disposing. closePlayerStreams() ends the sinks before it awaits the
 * dispose callbacks, so those callbacks run when the sinks are already closed. WebPlayerStub has
 * the same sinks but answers its commands, dispose aside, with an exception.
 */
#include "player/platform_player.h"

#include "base/app_log.h"
#include "player/player_errors.h"

namespace quenlo::player {

PlatformPlayer::PlatformPlayer(PlayerConfig config) : m_config(std::move(config)) {}

PlatformPlayer::~PlatformPlayer() = default;

PlayerStreams& PlatformPlayer::streams() {
    if (!m_streams) m_streams = std::make_unique<PlayerStreams>(m_sinks);
    return *m_streams;
}

QCoro::Task<> PlatformPlayer::closePlayerStreams() {
    co_await m_sinks.closeAll();
    // A copy runs, so a callback that adds or removes callbacks cannot upset the iteration.
    const auto callbacks = m_disposeCallbacks;
    // Callbacks are awaited one after another and each failure is caught here, so a throwing
    // callback does not skip those after it.
    for (const auto& callback : callbacks) {
        try {
            co_await callback();
        } catch (...) {
            base::DebugLine() << "Player dispose callback failed:"
                              << base::describeCurrentException();
        }
    }
}

namespace {
[[noreturn]] void refuse(const char* name) {
    throw PlayerNotImplementedError(
        QStringLiteral("[%1] is not implemented").arg(QLatin1String(name)));
}
}  // namespace

QCoro::Task<> WebPlayerStub::open(Media, FileOptions) {
    refuse("open");
    // Unreachable, yet the keyword makes this a coroutine: the exception from refuse() is stored
    // in the task and surfaces at co_await, not at the call. The other refused commands rely on
    // the same line.
    co_return;
}
QCoro::Task<> WebPlayerStub::play() {
    refuse("play");
    co_return;
}
QCoro::Task<> WebPlayerStub::pause() {
    refuse("pause");
    co_return;
}
QCoro::Task<> WebPlayerStub::seek(Duration) {
    refuse("seek");
    co_return;
}
QCoro::Task<> WebPlayerStub::rate(double) {
    refuse("rate");
    co_return;
}
QCoro::Task<> WebPlayerStub::volume(double) {
    refuse("volume");
    co_return;
}
QCoro::Task<> WebPlayerStub::setSubtitleTrack(SubtitleTrack) {
    refuse("setSubtitleTrack");
    co_return;
}
QCoro::Task<> WebPlayerStub::setAudioTrack(AudioTrack) {
    refuse("setAudioTrack");
    co_return;
}
QCoro::Task<> WebPlayerStub::setVideoTrack(VideoTrack) {
    refuse("setVideoTrack");
    co_return;
}
QCoro::Task<> WebPlayerStub::setOption(QString, QString) {
    refuse("setOption");
    co_return;
}
QCoro::Task<> WebPlayerStub::stop() {
    refuse("stop");
    co_return;
}
QCoro::Task<mpv_handle*> WebPlayerStub::handle() {
    refuse("handle");
    co_return nullptr;
}

QCoro::Task<> WebPlayerStub::dispose() {
    co_await m_sinks.closeAll();
}

}  // namespace quenlo::player

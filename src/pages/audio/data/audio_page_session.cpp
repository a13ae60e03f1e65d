#include "pages/audio/data/audio_page_session.h"

#include "app/detached_task.h"
#include "base/app_log.h"
#include "pages/audio/data/audio_page_rules.h"
#include "pages/audio/data/shared_audio_player.h"

#include <QPointer>

#include <cstdlib>

namespace quenlo::pages::audio {

using quenlo::player::PlayerFacade;

AudioPageSession::AudioPageSession(AudioPageServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

AudioPageSession::~AudioPageSession() = default;

qint64 AudioPageSession::nowMs() const {
    return (m_services.clock ? *m_services.clock : platform::systemClock()).monotonicMs();
}

void AudioPageSession::attachPlayer(quenlo::player::AudioHandlerBinding binding) {
    if (m_services.sharedPlayer) {
        m_player = m_services.sharedPlayer->player();
    } else {
        m_player = m_services.makePlayer
                       ? m_services.makePlayer()
                       : std::make_shared<PlayerFacade>(
                             quenlo::player::audioPlayerConfig(*m_services.playerServices));
        m_ownsPlayer = true;
    }
    if (!m_player->platformPlayer()) return;
    // The page starts from what the player shows now.
    const auto& state = m_player->state();
    position.setValue(state.position.count() / 1000);
    duration.setValue(state.duration);
    buffer.setValue(state.buffer);
    playing.setValue(state.playing);
    rate.setValue(state.rate);
    follow();
    if (auto* handler = audioHandler())
        quenlo::player::initBackgroundAudioHandler(*handler, *m_player, std::move(binding));
}

void AudioPageSession::follow() {
    auto& s = m_player->streams();
    auto& subs = m_subscriptions;
    subs.push_back(s.playlist.listen([this](const quenlo::player::MediaPlaylist& list) {
        loading.setValue(list.index >= 0);
        m_seek.reset();
        buffer.setValue(Duration(0));
        duration.setValue(Duration(0));
    }));
    subs.push_back(s.playing.listen([this](bool value) {
        playing.setValue(value);
        if (!value) onPaused();
    }));
    subs.push_back(s.completed.listen([this](int code) {
        if (code < 0) return;
        m_seek.reset();
        // The engine's last position report falls short of the end (by up to a second of
        // audio): a medium that ran out shows its end, slider full and time at the duration.
        // Only the shown value: the stored chapter position is the reported one.
        if (code == 0 && duration.value() > Duration(0))
            position.setValue(duration.value().count() / 1000);
        onCompleted(code);
        loading.setValue(false);
    }));
    subs.push_back(s.position.listen([this](Duration value) {
        position.setValue(shownPositionMs(value.count() / 1000));
        onPositionMs(value.count() / 1000);
    }));
    subs.push_back(s.duration.listen([this](Duration value) {
        duration.setValue(value);
        loading.setValue(false);
        if (value > Duration(0)) onDurationKnown();
    }));
    subs.push_back(s.buffering.listen([this](bool value) { loading.setValue(value); }));
    subs.push_back(s.buffer.listen([this](Duration value) { buffer.setValue(value); }));
    subs.push_back(s.rate.listen([this](double value) { rate.setValue(value); }));
    subs.push_back(
        s.log.listen([](const quenlo::player::PlayerLog& log) { base::logDebug(log.text); }));
}

std::int64_t AudioPageSession::shownPositionMs(std::int64_t reportedMs) {
    if (!m_seek) return reportedMs;
    const std::int64_t sought = m_seek->toMs;
    // The spot asked for, or a key frame just before it where the engine landed: the person's
    // second stays shown until the reports pass it.
    if (reportedMs <= sought && sought - reportedMs <= kSeekLandingSlackMs) return sought;
    // A paused player's late report of where it stood before the seek.
    if (!playing.value() && std::abs(reportedMs - m_seek->fromMs) <= kSeekLandingSlackMs / 2)
        return sought;
    // Reached, or moved elsewhere (another seek than the page's): the reports are shown again.
    m_seek.reset();
    return reportedMs;
}

QCoro::Task<void> AudioPageSession::playOrPause() {
    if (!m_player || duration.value() <= Duration(0)) co_return;
    if (playing.value())
        co_await m_player->pause();
    else
        co_await m_player->play();
}

QCoro::Task<void> AudioPageSession::cycleRate() {
    if (m_player) co_await m_player->rate(nextPlaybackRate(rate.value()));
}

QCoro::Task<void> AudioPageSession::resetRate() {
    if (m_player) co_await m_player->rate(1.0);
}

QCoro::Task<void> AudioPageSession::seekToSeconds(std::int64_t seconds) {
    if (!m_player || duration.value() <= Duration(0)) co_return;
    m_seek =
        PendingSeek{.fromMs = m_player->state().position.count() / 1000, .toMs = seconds * 1000};
    position.setValue(seconds * 1000);
    co_await m_player->seek(std::chrono::seconds(seconds));
}

QCoro::Task<void> AudioPageSession::close() {
    if (m_closed) co_return;
    m_closed = true;
    QPointer<AudioPageSession> self(this);
    std::shared_ptr<PlayerFacade> player = m_player;
    const bool owns = m_ownsPlayer;
    const bool leavesPlaying = m_leavesPlaying;
    co_await beforeClose();
    if (self) {
        m_subscriptions.clear();
        if (auto* handler = audioHandler()) quenlo::player::publishIdleAudioState(*handler);
    }
    if (!player || !player->platformPlayer()) co_return;
    if (owns) {
        co_await quenlo::player::disposePlayer(player);
    } else if (!leavesPlaying && !isDisposedPlayer(*player) && player->state().playing) {
        // Another page or the floating view may go on with it: pause, leave it loaded.
        co_await player->pause();
    }
}

void runAudioCommand(QCoro::Task<void> task, const char* what) {
    app::runDetached(std::move(task), QString::fromLatin1(what));
}

}  // namespace quenlo::pages::audio

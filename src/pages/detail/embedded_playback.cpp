/*
 * Turns a start event on the page's channel into playback and sends the player's position back
 * over the same channel. The constructor subscribes to both sources; start() stores the episode
 * and its times, which onPosition() then needs for its reports. Opening runs as a detached
 * coroutine that can outlast this object.
 */
#include "pages/detail/embedded_playback.h"

#include "app/detached_task.h"
#include "base/app_log.h"
#include "player/media.h"
#include "player/player_config.h"
#include "player/player_facade.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace quenlo::pages::detail {

namespace {

QCoro::Task<void> openAndPlay(player::PlayerFacade* player, std::weak_ptr<bool> alive,
                              player::Media media, player::FileOptions options) {
    co_await player->open(std::move(media), std::move(options));
    // The weak pointer expires when the EmbeddedPlayback holding the only shared one is destroyed
    // during the open; the player may be gone by then too, so it is not touched.
    if (alive.expired()) co_return;
    co_await player->play();
}

}  // namespace

EmbeddedPlayback::EmbeddedPlayback(player::PlayerFacade& player,
                                   const player::PlayerAppServices& services,
                                   app::EventChannelGetter channelOf)
    : m_player(player), m_services(services), m_channelOf(std::move(channelOf)) {
    if (app::EventChannel* channel = m_channelOf ? m_channelOf() : nullptr)
        m_subscription = channel->subscribe([this](const app::AppEvent& event) {
            if (event.is(app::AppEventName::VodStartPlay)) start(event);
        });
    m_position = m_player.streams().position.listen(
        [this](const player::Duration& position) { onPosition(position); });
}

EmbeddedPlayback::~EmbeddedPlayback() {
    *m_alive = false;
}

void EmbeddedPlayback::start(const app::AppEvent& event) {
    const auto& urls = event.item<base::ValueMap>(1);
    const auto& headers = event.item<base::ValueMap>(2);
    // Leaves before any member changes, so an event without addresses keeps the current episode
    // and its reports.
    if (urls.empty()) return;
    m_episode = event.item<VodEpisode>(4);
    m_opening = event.item<std::int64_t>(5);
    m_ending = event.item<std::int64_t>(6);
    const std::int64_t position = event.item<std::int64_t>(7);
    m_lastPosted = position;
    const QString address =
        m_services.resolveLoopbackScriptUrl(urls.begin()->second.textOr(QString()));
    player::FileOptions options;
    // The later of the saved position and the opening wins: 90000 and 30000 ms start at 90
    // seconds, 0 and 30000 at 30. With neither above zero no option is set.
    const std::int64_t startMs = std::max(position, m_opening);
    if (startMs > 0)
        options.emplace_back(QStringLiteral("start"), QString::number(double(startMs) / 1000.0));
    app::runDetached(
        openAndPlay(&m_player, m_alive, player::initMedia(address, std::nullopt, headers),
                    std::move(options)),
        QStringLiteral("embedded playback"));
}

void EmbeddedPlayback::onPosition(std::chrono::microseconds position) {
    if (!m_episode) return;
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    // The distance is absolute, so a jump back is reported too: after 90000, 90400 is held back,
    // while 91000 or 60000 is posted.
    if (ms <= 0 || std::llabs(ms - m_lastPosted) < 1000) return;
    m_lastPosted = ms;
    app::postAppEvent(
        m_channelOf ? m_channelOf() : nullptr,
        app::AppEvent(app::AppEventName::VodPlayPos, *m_episode, m_opening, m_ending, ms));
}

}  // namespace quenlo::pages::detail

#pragma once

// Plays the hand-over of the detail page ("vod_start_play") in the page's embedded player: the
// first address with its headers, from the saved position, and reports the position back as
// "vod_play_pos" (at most once a second of play) so the page saves it. UI worker; the page owns
// it beside its player, which outlives it.

#include "app/event_channel.h"
#include "pages/detail/play_lists.h"
#include "player/state_sink.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quenlo::player {
class PlayerAppServices;
class PlayerFacade;
}  // namespace quenlo::player

namespace quenlo::pages::detail {

class EmbeddedPlayback {
public:
    EmbeddedPlayback(quenlo::player::PlayerFacade& player,
                     const quenlo::player::PlayerAppServices& services,
                     app::EventChannelGetter channelOf);
    ~EmbeddedPlayback();

    const std::optional<VodEpisode>& episode() const { return m_episode; }

private:
    void start(const app::AppEvent& event);
    void onPosition(std::chrono::microseconds position);

    quenlo::player::PlayerFacade& m_player;
    const quenlo::player::PlayerAppServices& m_services;
    app::EventChannelGetter m_channelOf;
    app::EventSubscription m_subscription;
    quenlo::player::Subscription m_position;
    std::optional<VodEpisode> m_episode;
    std::int64_t m_opening = 0;
    std::int64_t m_ending = 0;
    std::int64_t m_lastPosted = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace quenlo::pages::detail

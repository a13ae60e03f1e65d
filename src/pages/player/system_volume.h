#pragma once

#include "player/player_facade.h"
#include "player/state_sink.h"

#include <functional>
#include <map>
#include <memory>

namespace quenlo::pages::player {

// The system volume as the video pages see it, 0 to 1. On Linux it is the player's own volume
// (0 to 100): reading and setting it go to the player, and its changes come from the player's
// volume stream. Pages listen through counted subscriptions: the stream is followed while at least
// one listener exists, so a page that goes (the full-screen copy) never stops the listening of
// another (the embedded page). Shared by a page and its full-screen copy; UI thread.
class SystemVolume {
public:
    explicit SystemVolume(std::shared_ptr<quenlo::player::PlayerFacade> player);
    SystemVolume(const SystemVolume&) = delete;
    SystemVolume& operator=(const SystemVolume&) = delete;

    double volume() const;
    void setVolume(double volume);

    // `onChange` gets every later volume until the subscription goes.
    quenlo::player::Subscription listen(std::function<void(double)> onChange);
    int listenerCount() const { return int(m_listeners.size()); }
    bool following() const { return m_following; }

private:
    void stopListening(int id);

    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
    std::map<int, std::function<void(double)>> m_listeners;
    int m_nextId = 1;
    bool m_following = false;
    quenlo::player::Subscription m_stream;
    // Subscriptions handed out may outlive this object; they check it is still there.
    std::shared_ptr<SystemVolume*> m_self;
};

}  // namespace quenlo::pages::player

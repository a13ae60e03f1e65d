/*
 * Converts between the player's 0 to 100 volume and the pages' 0 to 1, and spreads one player
 * stream over many listeners. The first listener starts the stream subscription and the last to
 * leave cancels it. setVolume tells no listener itself: they hear of a change when the stream
 * reports it.
 */
#include "pages/player/system_volume.h"

#include "app/detached_task.h"

#include <algorithm>

namespace quenlo::pages::player {

namespace {
constexpr double kPlayerFullVolume = 100.0;
}

SystemVolume::SystemVolume(std::shared_ptr<quenlo::player::PlayerFacade> player)
    : m_player(std::move(player)), m_self(std::make_shared<SystemVolume*>(this)) {}

double SystemVolume::volume() const {
    return std::clamp(m_player->state().volume / kPlayerFullVolume, 0.0, 1.0);
}

void SystemVolume::setVolume(double volume) {
    app::runDetached(m_player->volume(std::clamp(volume, 0.0, 1.0) * kPlayerFullVolume),
                     QStringLiteral("player page: system volume"));
}

quenlo::player::Subscription SystemVolume::listen(std::function<void(double)> onChange) {
    // Ids are not reused, so cancelling an old subscription cannot remove a newer listener.
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(onChange));
    if (!m_following) {
        m_following = true;
        m_stream = m_player->streams().volume.listen([this](double v) {
            const double level = std::clamp(v / kPlayerFullVolume, 0.0, 1.0);
            // A listener may go while it is told: walk a copy.
            const auto listeners = m_listeners;
            for (const auto& [key, listener] : listeners) listener(level);
        });
    }
    // The callback holds a weak pointer to m_self, not a bare this: once this object is destroyed
    // the lock fails and a late cancel does nothing.
    return quenlo::player::Subscription([self = std::weak_ptr<SystemVolume*>(m_self), id] {
        if (auto alive = self.lock()) (*alive)->stopListening(id);
    });
}

void SystemVolume::stopListening(int id) {
    m_listeners.erase(id);
    // The last listener stops the following; an earlier one leaves it to the others.
    if (m_listeners.empty() && m_following) {
        m_following = false;
        m_stream.cancel();
    }
}

}  // namespace quenlo::pages::player

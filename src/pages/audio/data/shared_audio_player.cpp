/*
 * Hands out one player for all callers and makes another through the factory once that one is
 * disposed.
 */
#include "pages/audio/data/shared_audio_player.h"

#include "player/player.h"

namespace quenlo::pages::audio {

bool isDisposedPlayer(const quenlo::player::PlayerFacade& facade) {
    // A player of another type, or none, counts as not disposed.
    const auto* native = dynamic_cast<const quenlo::player::Player*>(facade.platformPlayer().get());
    return native != nullptr && native->isDisposed();
}

std::shared_ptr<quenlo::player::PlayerFacade> SharedAudioPlayer::player() {
    if (!m_player || isDisposedPlayer(*m_player)) {
        m_player = m_factory();
        // A new player has nothing open; the old key would make a page take its piece as loaded.
        loadedItem.clear();
    }
    return m_player;
}

std::shared_ptr<quenlo::player::PlayerFacade> SharedAudioPlayer::current() const {
    return m_player && !isDisposedPlayer(*m_player) ? m_player : nullptr;
}

}  // namespace quenlo::pages::audio

#pragma once

// The one player the audio pages and the floating audio-book view share, so that a book keeps
// its loaded chapter when its page closes and opens again. UI worker only; made once by start-up
// (tests make their own) and outliving every audio page.

#include "player/player_facade.h"

#include <QString>

#include <functional>
#include <memory>

namespace quenlo::pages::audio {

class SharedAudioPlayer {
public:
    using Factory = std::function<std::shared_ptr<quenlo::player::PlayerFacade>()>;
    explicit SharedAudioPlayer(Factory factory) : m_factory(std::move(factory)) {}

    // The player, made on first use and made anew when the one before was disposed.
    std::shared_ptr<quenlo::player::PlayerFacade> player();
    // The player when one is made and not disposed; else null. Makes nothing.
    std::shared_ptr<quenlo::player::PlayerFacade> current() const;

    // What the player has open: the key the page that opened it gave ("" when nothing).
    QString loadedItem;

private:
    Factory m_factory;
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
};

// Whether a facade's player has been disposed (its commands fail with "Already disposed.").
bool isDisposedPlayer(const quenlo::player::PlayerFacade& facade);

}  // namespace quenlo::pages::audio

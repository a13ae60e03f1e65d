#pragma once

// The start of playback of a video player page: opens the holder's current item on the player and
// starts it.

#include "base/value.h"
#include "pages/player/player_page_holder.h"
#include "player/player_facade.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quenlo::pages::player {

// The external files of one kind from the play reply's extra value (its "subt" or "audio"): none
// gives the empty list; a text, one entry {"url": text}; a list, an entry per element, a text
// element becoming {"url": text} and a map element keeping its keys with each value as text.
// Elements of any other kind are skipped and logged.
base::ValueList externalFileList(const base::Value& value);

// The entries' "url" addresses, in order, without empty ones.
QStringList externalFileAddresses(const base::ValueList& entries);

// The address to open: the only line's, or the selected line's when there are several (the first
// line's when the selected one is not among them); none when there is no line.
std::optional<QString> playAddress(const PlayerPageHolder& holder);

// Opens the holder's current item and plays it: stops what plays, builds the external file lists
// once per item, sets the preferred languages on the native engine, opens the address (script
// addresses rewritten to the loopback server on `loopbackPort`) with the holder's headers, arms
// the resume or opening seek and the ending check, plays, and marks the first frame as awaited.
// Does nothing without an address. Fails as the player's stop, open or play fail. UI thread; the
// holder outlives the run.
QCoro::Task<> startPlayback(PlayerPageHolder& holder,
                            std::shared_ptr<quenlo::player::PlayerFacade> player,
                            std::optional<int> loopbackPort);

}  // namespace quenlo::pages::player

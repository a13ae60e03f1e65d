#pragma once

// What the drive browser is handed by start-up besides the browse services: the player's app
// services (texts for its configuration), the in-process video output channel, the builder of
// the drive player page and the app's background audio handler (the audio pages' player, paused
// before a drive file starts). Each made once for the process and outliving every page. UI
// worker.

#include "app/event_channel.h"
#include "pages/browse/browse_services.h"
#include "player/player_config.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quenlo::player {
class BackgroundAudioHandler;
class PlayerChannel;
class PlayerFacade;
class VideoControllerHost;
}  // namespace quenlo::player

namespace quenlo::pages::drive {

// Builds the drive player page over a new player, its video output holder and the getter of the
// browser's event channel; the page talks to the browser only through that channel.
using PanPlayerPageBuilder = std::function<QWidget*(
    std::shared_ptr<quenlo::player::PlayerFacade> player,
    quenlo::player::VideoControllerHost* videoOutput, app::EventChannelGetter channel)>;

struct DriveServices {
    browse::BrowseServices browse;
    const quenlo::player::PlayerAppServices* player = nullptr;  // null: no file can be played
    std::shared_ptr<quenlo::player::PlayerChannel>
        videoOutputs;                 // null: players get no video output
    PanPlayerPageBuilder playerPage;  // empty: no file can be played
    // The app's audio handler as it is now (made during start-up); empty or null: no audio page
    // can be playing.
    std::function<quenlo::player::BackgroundAudioHandler*()> audioHandler;
    // Closes the app's audio overlays (the floating audio-book view and its playback) before a
    // file plays. Empty: nothing to close.
    std::function<void()> closeAudioOverlays;
};

}  // namespace quenlo::pages::drive

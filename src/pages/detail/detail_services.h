#pragma once

// What the detail pages are handed by start-up: the site call, the record stores, the picture
// loader, the texts of the embedded player and the builder of its player page. Each is made once
// for the process and outlives every page. UI worker only.

#include "app/event_channel.h"
#include "app/record_store.h"
#include "pages/browse/picture_loader.h"
#include "player/player_config.h"
#include "runtime/site_call.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenlo::player {
class PlayerFacade;
}

namespace quenlo::pages::detail {

// Builds the embedded video player page (its picture, controls and playback) over the detail
// page's player and the getter of the detail page's event channel; the player page talks to the
// detail page only through that channel. The caller owns the page it returns.
using VodPlayerPageBuilder = std::function<QWidget*(
    std::shared_ptr<quenlo::player::PlayerFacade> player, app::EventChannelGetter channel)>;

struct DetailServices {
    runtime::SiteCall call;
    app::RecordStores* records = nullptr;
    browse::PictureLoader* pictures = nullptr;  // null: covers show their text only
    const quenlo::player::PlayerAppServices* playerServices = nullptr;  // null: no embedded player
    VodPlayerPageBuilder playerPage;                                    // empty: no embedded player
    bool desktop = true;                                                // neither Android nor iOS
    // Engine options set on every embedded player before it opens anything ({"ao", "null"}
    // where there is no sound device).
    std::vector<std::pair<QString, QString>> playerOptions;
};

// The embedded player's configuration: the video preset, but with the network protocols only
// (no "file"), since everything it opens comes from a site.
quenlo::player::PlayerConfig detailPlayerConfig(const quenlo::player::PlayerAppServices& services);

}  // namespace quenlo::pages::detail

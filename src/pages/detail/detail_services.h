#pragma once

// What the detail pages are handed by start-up: the site call, the record stores, the picture
// loader, the texts of the embedded player and the builder of its player page. Each is made once
// for the process and outlives every page. UI worker only.

#include "app/audio_book_queue.h"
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
namespace quenlo::toolkit {
class Navigator;
class NavigatorObserver;
}  // namespace quenlo::toolkit
namespace quenlo::pages::reader {
class ChapterController;
}

namespace quenlo::toolkit {
class FrameScheduler;
}

namespace quenlo::pages::detail {

// Builds the embedded video player page (its picture, controls and playback) over the detail
// page's player and the getter of the detail page's event channel; the player page talks to the
// detail page only through that channel. The caller owns the page it returns.
using VodPlayerPageBuilder = std::function<QWidget*(
    std::shared_ptr<quenlo::player::PlayerFacade> player, app::EventChannelGetter channel)>;

// The chapter of an audio book chosen on its detail page, with what the app's audio-book queue
// is filled from.
struct AudioBookStart {
    app::BookType kind = app::BookType::Read;
    app::HistoryRecordPtr record;
    app::AudioBookSource book;  // its item is the runtime::BookItem
    QString flag;               // the chapter's list
    bool sort = false;
    int index = 0;  // in the list as shown
    app::EventChannelGetter channel;
};

struct DetailServices {
    runtime::SiteCall call;
    app::RecordStores* records = nullptr;
    browse::PictureLoader* pictures = nullptr;  // null: covers show their text only
    const quenlo::player::PlayerAppServices* playerServices = nullptr;  // null: no embedded player
    VodPlayerPageBuilder playerPage;                                    // empty: no embedded player
    bool desktop = true;                                                // neither Android nor iOS
    toolkit::FrameScheduler* frames = nullptr;  // animations' frames; null: the shared scheduler
    // Engine options set on every embedded player before it opens anything ({"ao", "null"}
    // where there is no sound device).
    std::vector<std::pair<QString, QString>> playerOptions;

    // Book pages: the readers' hook that drops a book page's chapter loads when its reader
    // closes (the observer lives as long as the controller). Empty: the loads run to their end.
    std::function<std::unique_ptr<toolkit::NavigatorObserver>(toolkit::Navigator&,
                                                              reader::ChapterController&)>
        watchReaders;
    // Book pages: plays the chapter of an audio book the user chose (the app's audio-book queue
    // is filled with it and the audio-book page opens over `page`), provided where the audio
    // pages are made. Empty: nothing plays.
    std::function<void(QWidget* page, const AudioBookStart& start)> startAudioBook;
    // Book pages: an audio book's page that opens while that book plays on with its page closed
    // (the floating audio-book view shown) takes over the playback's channel, so the chapter
    // reports reach it. Empty: nothing is taken over.
    std::function<void(const QString& siteKey, const QString& id, app::EventChannelGetter channel)>
        reattachAudioBookChannel;
    // Video pages: closes the app's audio overlays (the floating audio-book view, its playback,
    // the shared audio player's sound) before an episode starts. Empty: nothing to close.
    std::function<void()> closeAudioOverlays;
};

// The embedded player's configuration: the video preset, but with the network protocols only
// (no "file"), since everything it opens comes from a site.
quenlo::player::PlayerConfig detailPlayerConfig(const quenlo::player::PlayerAppServices& services);

}  // namespace quenlo::pages::detail

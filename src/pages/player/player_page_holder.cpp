/*
 * Picks the event set for a page kind and reads one text out of the type-erased items an opener
 * hands over. The constructor stores just the kind and the first seek speed-up; the other values
 * start from the class defaults.
 */
#include "pages/player/player_page_holder.h"

#include "pages/detail/play_lists.h"
#include "runtime/result_loaders.h"
#include "runtime/site_records.h"

#include <string_view>

namespace quenlo::pages::player {

namespace {

using app::AppEventName;

// Filled by position, in the field order of PlayerPageEvents: an entry out of place gives a role
// the wrong event, and the compiler accepts it wherever the types match. The two std::nullopt are
// playDataLoaded and fit, so code shared by both kinds must test those first.
const PlayerPageEvents kPanEvents{
    AppEventName::PanStartPlay,      AppEventName::PanStopPlay,      std::nullopt,
    AppEventName::PanPlistHadPrev,   AppEventName::PanPlistHadNext,  AppEventName::PanPlayStartEnd,
    AppEventName::PanPlayPos,        AppEventName::PanPlayCompleted, AppEventName::PanPlayRetry,
    AppEventName::PanPlayNext,       AppEventName::PanPlayPrev,      AppEventName::PanPlayReplay,
    AppEventName::PanPlayRetryStart, AppEventName::PanPlayRetryOver, std::nullopt,
};

const PlayerPageEvents kVodEvents{
    AppEventName::VodStartPlay,      AppEventName::VodPlaydataLoadStart,
    AppEventName::VodPlaydataLoaded, AppEventName::VodPlistHadPrev,
    AppEventName::VodPlistHadNext,   AppEventName::VodPlayStartEnd,
    AppEventName::VodPlayPos,        AppEventName::VodPlayCompleted,
    AppEventName::VodPlayRetry,      AppEventName::VodPlayNext,
    AppEventName::VodPlayPrev,       AppEventName::VodPlayReplay,
    AppEventName::VodPlayRetryStart, AppEventName::VodPlayRetryOver,
    AppEventName::VodPlayerFit,
};

}  // namespace

const PlayerPageEvents& playerPageEvents(PlayerPageKind kind) {
    return kind == PlayerPageKind::Pan ? kPanEvents : kVodEvents;
}

PlayerPageHolder::PlayerPageHolder(PlayerPageKind kind, bool seekSpeedUp)
    : seekSpeedUp(seekSpeedUp), m_kind(kind) {}

QString itemText(const std::any& item, const char* key) {
    // The pointer form of any_cast yields null for another type instead of throwing, so an empty
    // item falls through every test to the empty text.
    if (const auto* text = std::any_cast<QString>(&item)) return *text;
    // The detail page hands over its video record and the episode as they are.
    const std::string_view wanted(key);
    if (const auto* video = std::any_cast<runtime::VideoItem>(&item))
        return wanted == "vod_id" ? video->id : wanted == "vod_name" ? video->name : QString();
    if (const auto* episode = std::any_cast<detail::VodEpisode>(&item))
        return wanted == "name" ? episode->name : QString();
    if (const auto* file = std::any_cast<runtime::PanFile>(&item))
        return wanted == "name" ? file->name : QString();
    if (const auto* map = std::any_cast<base::ValueMap>(&item))
        return base::Value(*map)[key].textOr(QString());
    return QString();
}

}  // namespace quenlo::pages::player

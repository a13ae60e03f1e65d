#pragma once

// What a video player page shares with the code that opens it: one holder per page kind for the
// whole process, which the opener fills through the page events and the page, its full-screen copy
// and its panels read.

#include "app/event_channel.h"
#include "base/value.h"
#include "player/video_output.h"
#include "toolkit/value_notifier.h"

#include <QString>

#include <any>
#include <cstdint>
#include <optional>

namespace quenlo::pages::player {

// The two video player pages: the cloud-drive page ("pan_" events) and the video-site page
// ("vod_" events).
enum class PlayerPageKind { Pan, Vod };

// How the picture fills the view: the video view's own fit modes.
using VideoFit = quenlo::player::VideoFit;

// The events of one page kind, by their role in the page protocol.
struct PlayerPageEvents {
    app::AppEventName startPlay;
    app::AppEventName stopPlay;  // pan_stop_play, vod_playdata_load_start
    std::optional<app::AppEventName> playDataLoaded;
    app::AppEventName hadPrev;
    app::AppEventName hadNext;
    app::AppEventName startEnd;
    app::AppEventName playPos;
    app::AppEventName playCompleted;
    app::AppEventName playRetry;
    app::AppEventName playNext;
    app::AppEventName playPrev;
    app::AppEventName playReplay;
    app::AppEventName retryStart;
    app::AppEventName retryOver;
    std::optional<app::AppEventName> fit;
};
const PlayerPageEvents& playerPageEvents(PlayerPageKind kind);

// A value whose holder is told of each change; for the items the opener hands over, which the
// page only carries back (an episode, a drive file, a video record).
class AnyNotifier : public toolkit::ChangeNotifier {
public:
    const std::any& value() const { return m_value; }
    void setValue(std::any value) {
        m_value = std::move(value);
        notifyListeners();
    }

private:
    std::any m_value;
};

// A text of an item the opener handed over: the item itself when it is a text, else the text
// under `key` of an item that is a map of values (a site record such as {"vod_id": ...}), or of
// the detail page's video record ("vod_id", "vod_name"), episode ("name") or the drive's file
// ("name"); "" for any other item or key.
QString itemText(const std::any& item, const char* key);

// One page kind's values. UI thread; start-up creates one per kind and hands it to the page
// builders and the openers; it lives as long as the process.
class PlayerPageHolder {
public:
    // `seekSpeedUp`: the seek speed-up until start-up has read the stored setting (on by default).
    explicit PlayerPageHolder(PlayerPageKind kind, bool seekSpeedUp = true);
    PlayerPageHolder(const PlayerPageHolder&) = delete;
    PlayerPageHolder& operator=(const PlayerPageHolder&) = delete;

    PlayerPageKind kind() const { return m_kind; }
    const PlayerPageEvents& events() const { return playerPageEvents(m_kind); }

    toolkit::ValueNotifier<bool> hasNext{false};
    toolkit::ValueNotifier<bool> hasPrevious{false};
    AnyNotifier videoItem;  // the video-site page only: the detail page's video record
    AnyNotifier currentItem;
    // Line name -> address, in the opener's order (the first line is the default).
    toolkit::ValueNotifier<base::ValueMap> urls;
    toolkit::ValueNotifier<QString> selectedLine;
    toolkit::ValueNotifier<base::ValueMap> headers;  // sent with every open
    toolkit::ValueNotifier<base::ValueMap> extra;    // the play reply's extra data
    // External subtitle and audio files (maps of texts, "url" among them), built once per item by
    // the start of playback; none until then.
    toolkit::ValueNotifier<std::optional<base::ValueList>> subtitles;
    toolkit::ValueNotifier<std::optional<base::ValueList>> audios;
    toolkit::ValueNotifier<std::int64_t> resumeMs{0};
    toolkit::ValueNotifier<std::int64_t> openingMs{0};  // length of the opening to skip
    toolkit::ValueNotifier<std::int64_t> endingMs{0};   // length of the ending to skip
    toolkit::ValueNotifier<VideoFit> fit{VideoFit::Contain};
    // Set once play is asked for; cleared at the first position above 0.
    bool firstFrame = false;
    // Consumed once by the position logic; -1 when none.
    std::int64_t seekTargetMs = -1;
    std::int64_t endThresholdMs = -1;
    // Set by the lock button: every gesture and drag over the picture is ignored.
    toolkit::ValueNotifier<bool> gesturesLocked{false};
    // The seek speed-up (setting `seek_spu`): the seek buttons' faces and the held seek follow it.
    toolkit::ValueNotifier<bool> seekSpeedUp;

private:
    PlayerPageKind m_kind;
};

}  // namespace quenlo::pages::player

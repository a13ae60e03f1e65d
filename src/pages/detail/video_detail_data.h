#pragma once

// The data side of the video detail page: the site's "detail" call and the fields it fills, and
// the site's "play" call of one episode. UI worker; the site call belongs to start-up.

#include "pages/detail/play_lists.h"
#include "runtime/site_call.h"
#include "runtime/site_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quenlo::pages::detail {

// A video item with what its detail adds. The page keeps one and shares it with its views.
struct VideoDetail {
    runtime::VideoItem item;
    QString type, year, area, language, actor, director, content, related;  // trimmed
    bool detailFlag = false;  // "detail" == 1: the full information stays inline
    PlayLists playLists;
    double likesWidth = 0;  // 0 until a reply carries "likes"
    double likesRatio = 0;
    std::int64_t likesTitleLines = 1;
    std::vector<runtime::VideoItem> likes;

    bool hasInfoText() const {
        return !director.isEmpty() || !actor.isEmpty() || !related.isEmpty() || !content.isEmpty();
    }
};

// A detail for the item of the route, with nothing loaded yet.
VideoDetail initVideoDetail(runtime::VideoItem item);

// Handles a reply that is a plain text ("reload", "close"); true when it did.
using DetailTextHandler = std::function<bool(const QString& text)>;

// Calls "detail" with [id] and fills the detail from reply["list"][0]: the fields, the play lists
// and the likes. The play lists are emptied first; a failure (the script not loading, an error
// reply, a malformed record) is logged and leaves what was written so far. A text reply goes to
// `onText` first; when that handles it, nothing is changed. Never fails.
QCoro::Task<void> loadVideoDetail(runtime::SiteCall call, std::shared_ptr<VideoDetail> detail,
                                  DetailTextHandler onText);

// Fills the detail from one record of a detail reply (throws SiteResultError on a wrong type).
void applyDetailRecord(VideoDetail& detail, const base::ValueMap& record);

}  // namespace quenlo::pages::detail

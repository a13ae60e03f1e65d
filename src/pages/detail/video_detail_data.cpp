#include "pages/detail/video_detail_data.h"

#include "app/text_forms.h"
#include "base/app_log.h"
#include "base/json.h"

namespace quenlo::pages::detail {

using base::Value;
using base::ValueList;
using base::ValueMap;

VideoDetail initVideoDetail(runtime::VideoItem item) {
    VideoDetail detail;
    detail.item = std::move(item);
    return detail;
}

void applyDetailRecord(VideoDetail& detail, const ValueMap& record) {
    runtime::VideoItem& item = detail.item;
    item.id = app::mapValueOr<QString>(item.id, QStringLiteral("vod_id"), record);
    item.name = app::mapValueOr<QString>(item.name, QStringLiteral("vod_name"), record);
    item.pic = app::mapValueOr<QString>(item.pic, QStringLiteral("vod_pic"), record);
    item.remarks = app::mapValueOr<QString>(item.remarks, QStringLiteral("vod_remarks"), record);
    if (const Value* pict = record.find(QStringLiteral("vod_pict"))) {
        if (pict->isNone())
            item.pict.reset();
        else
            item.pict = pict->isText() ? pict->toText() : QString();
    }
    const auto trimmed = [&](const char* key) {
        return app::mapValueOr<QString>(QString(), QString::fromLatin1(key), record).trimmed();
    };
    detail.type = trimmed("vod_type");
    detail.year = trimmed("vod_year");
    detail.area = trimmed("vod_area");
    detail.language = trimmed("vod_lang");
    detail.actor = trimmed("vod_actor");
    detail.director = trimmed("vod_director");
    detail.content = trimmed("vod_content");
    detail.related = trimmed("vod_relate");
    detail.detailFlag = runtime::readIntOr(record, QStringLiteral("detail"), 0) == 1;
    detail.playLists =
        parsePlayLists(app::mapValueOr<QString>(QString(), QStringLiteral("vod_play_from"), record),
                       app::mapValueOr<QString>(QString(), QStringLiteral("vod_play_url"), record));

    if (!record.contains(QStringLiteral("likes"))) return;
    try {
        const bool landscape = runtime::readIntOr(record, QStringLiteral("like_land"), 0) == 1;
        const double width = runtime::readNumberOr(record, QStringLiteral("like_width"), -1);
        detail.likesWidth = width > 0 ? width : (landscape ? 220 : 150);
        detail.likesRatio = runtime::readNumberOr(record, QStringLiteral("like_lratio"), -1);
        detail.likesTitleLines = runtime::readIntOr(record, QStringLiteral("like_tline"), 1);
        detail.likes.clear();
        const Value& likes = record.at(QStringLiteral("likes"));
        if (likes.isList())
            for (const Value& like : likes.toList())
                if (like.isMap())
                    detail.likes.push_back(runtime::parseVideoItem(
                        like.toMap(), item.site, item.circle, item.ratio, landscape, item.radius));
    } catch (const std::exception&) {
        // A malformed like ends the likes; the detail itself stands.
    }
}

QCoro::Task<void> loadVideoDetail(runtime::SiteCall call, std::shared_ptr<VideoDetail> detail,
                                  DetailTextHandler onText) {
    detail->playLists.clear();
    try {
        ValueList args;
        args.push_back(detail->item.id);
        auto pending = call(detail->item.site, QString::fromLatin1("detail"), std::move(args));
        const std::optional<Value> reply = co_await std::move(pending);
        if (!reply) co_return;  // the script did not load; logged by the site layer
        Value decoded = *reply;
        if (reply->isText()) {
            if (onText && onText(reply->toText())) co_return;
            decoded = base::parseJson(reply->toText());
        }
        if (!decoded.isMap()) throw runtime::SiteResultError(QString::fromLatin1("detail: no map"));
        const Value& list = decoded.toMap().at(QString::fromLatin1("list"));
        if (!list.isList() || list.toList().empty() || !list.toList().front().isMap())
            throw runtime::SiteResultError(QString::fromLatin1("detail: no record in the list"));
        applyDetailRecord(*detail, list.toList().front().toMap());
    } catch (...) {
        base::logError(QString::fromLatin1("detail load failed: ") +
                       base::describeCurrentException());
    }
}

}  // namespace quenlo::pages::detail

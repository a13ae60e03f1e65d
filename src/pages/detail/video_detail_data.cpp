/*
 * Loads a video's detail record from its site and writes it into the page's shared detail object.
 * loadVideoDetail empties the play lists, awaits fetchDetailRecord, then hands the record to
 * applyDetailRecord, which fills the item's fields, the texts, the play lists and finally the
 * likes. Failures are logged or absorbed along the way, so what was written before one stays in
 * place.
 */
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

// Each text field passes its current value as the fallback, so a sparse record keeps what the item
// already shows.
void applyDetailItemFields(runtime::SiteItemFields& item, const ValueMap& record,
                           const QString& prefix) {
    const auto key = [&](const char* name) { return prefix + QLatin1String(name); };
    item.id = app::mapValueOr<QString>(item.id, key("id"), record);
    item.name = app::mapValueOr<QString>(item.name, key("name"), record);
    item.pic = app::mapValueOr<QString>(item.pic, key("pic"), record);
    item.remarks = app::mapValueOr<QString>(item.remarks, key("remarks"), record);
    // Three outcomes beside a normal text: a missing key leaves pict alone, a null resets it, and
    // another type sets an empty string.
    if (const Value* pict = record.find(key("pict"))) {
        if (pict->isNone())
            item.pict.reset();
        else
            item.pict = pict->isText() ? pict->toText() : QString();
    }
}

void applyDetailRecord(VideoDetail& detail, const ValueMap& record) {
    runtime::VideoItem& item = detail.item;
    applyDetailItemFields(item, record, QStringLiteral("vod_"));
    // Must run before the likes are parsed, since they need the landscape flag it returns.
    const LikesPresence likes = applyDetailTexts(detail, record, QStringLiteral("vod_"));
    detail.playLists =
        parsePlayLists(app::mapValueOr<QString>(QString(), QStringLiteral("vod_play_from"), record),
                       app::mapValueOr<QString>(QString(), QStringLiteral("vod_play_url"), record));
    // Without a likes list, detail.likes is left as it was.
    if (!likes.present) return;
    try {
        detail.likes.clear();
        // Entries that are not maps are skipped. The likes take site, circle, ratio and radius
        // from the item itself, and those parsed before an exception remain.
        for (const Value& like : record.at(QStringLiteral("likes")).toList())
            if (like.isMap())
                detail.likes.push_back(runtime::parseVideoItem(like.toMap(), item.site, item.circle,
                                                               item.ratio, likes.landscape,
                                                               item.radius));
    } catch (const std::exception&) {
        // A malformed like ends the likes; the detail itself stands.
    }
}

// The texts fall back to an empty string, not to their old value, so a key missing from a new
// record clears the text. The likes layout differs: without "likes" it is not touched.
LikesPresence applyDetailTexts(DetailTexts& texts, const ValueMap& record, const QString& prefix) {
    const auto trimmed = [&](const char* key) {
        return app::mapValueOr<QString>(QString(), prefix + QLatin1String(key), record).trimmed();
    };
    texts.type = trimmed("type");
    texts.year = trimmed("year");
    texts.area = trimmed("area");
    texts.language = trimmed("lang");
    texts.actor = trimmed("actor");
    texts.director = trimmed("director");
    texts.content = trimmed("content");
    texts.related = trimmed("relate");
    texts.detailFlag = runtime::readIntOr(record, QStringLiteral("detail"), 0) == 1;
    LikesPresence likes;
    if (!record.contains(QStringLiteral("likes"))) return likes;
    try {
        likes.landscape = runtime::readIntOr(record, QStringLiteral("like_land"), 0) == 1;
        const double width = runtime::readNumberOr(record, QStringLiteral("like_width"), -1);
        // A width of 0, a negative one or a missing one (-1) takes the default: 220 in landscape,
        // otherwise 150.
        texts.likesWidth = width > 0 ? width : (likes.landscape ? 220 : 150);
        texts.likesRatio = runtime::readNumberOr(record, QStringLiteral("like_lratio"), -1);
        texts.likesTitleLines = runtime::readIntOr(record, QStringLiteral("like_tline"), 1);
        // Set last, so a layout value that throws leaves present false and the caller skips the
        // likes.
        likes.present = record.at(QStringLiteral("likes")).isList();
    } catch (const std::exception&) {
        // A malformed layout value: no likes; the detail itself stands.
    }
    return likes;
}

QCoro::Task<std::optional<ValueMap>> fetchDetailRecord(runtime::SiteCall call,
                                                       runtime::SitePtr site, QString id,
                                                       DetailTextHandler onText) {
    try {
        ValueList args;
        args.push_back(id);
        auto pending = call(site, QString::fromLatin1("detail"), std::move(args));
        const std::optional<Value> reply = co_await std::move(pending);
        if (!reply) co_return std::nullopt;  // the script did not load; logged by the site layer
        Value decoded = *reply;
        if (reply->isText()) {
            // A handled text ends here without an error in the log; an unhandled one is parsed as
            // JSON.
            if (onText && onText(reply->toText())) co_return std::nullopt;
            decoded = base::parseJson(reply->toText());
        }
        // The errors thrown here land in this function's own catch, so the caller sees only an
        // empty optional.
        if (!decoded.isMap()) throw runtime::SiteResultError(QString::fromLatin1("detail: no map"));
        const Value& list = decoded.toMap().at(QString::fromLatin1("list"));
        // The order matters: the type is checked before toList, and emptiness before front.
        if (!list.isList() || list.toList().empty() || !list.toList().front().isMap())
            throw runtime::SiteResultError(QString::fromLatin1("detail: no record in the list"));
        co_return list.toList().front().toMap();
    } catch (...) {
        base::logError(QString::fromLatin1("detail load failed: ") +
                       base::describeCurrentException());
    }
    co_return std::nullopt;
}

QCoro::Task<void> loadVideoDetail(runtime::SiteCall call, std::shared_ptr<VideoDetail> detail,
                                  DetailTextHandler onText) {
    // Done before the await, so the old play lists are gone while the call runs and stay gone if
    // it yields no record.
    detail->playLists.clear();
    const std::optional<ValueMap> record = co_await fetchDetailRecord(
        std::move(call), detail->item.site, detail->item.id, std::move(onText));
    if (!record) co_return;
    try {
        // A throw midway keeps the fields already written; for instance, new item fields can stand
        // beside play lists that are still empty.
        applyDetailRecord(*detail, *record);
    } catch (...) {
        base::logError(QString::fromLatin1("detail load failed: ") +
                       base::describeCurrentException());
    }
}

}  // namespace quenlo::pages::detail

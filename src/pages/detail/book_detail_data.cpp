/*
 * Turns a site's detail reply into the BookDetail that the page and its views share.
 * loadBookDetail fetches one record and hands it to applyBookDetailRecord, which fills the item,
 * the texts, the volumes and then the likes in place; bookInfoContent presents the texts. A failed
 * load and a book without chapters both end as empty volumes.
 */
#include "pages/detail/book_detail_data.h"

#include "app/text_forms.h"
#include "app/ui_texts.h"
#include "base/app_log.h"

namespace quenlo::pages::detail {

using base::Value;
using base::ValueMap;

BookDetail initBookDetail(runtime::BookItem book, app::BookType kind) {
    BookDetail detail;
    detail.item = std::move(book);
    detail.kind = kind;
    return detail;
}

void applyBookDetailRecord(BookDetail& detail, const ValueMap& record) {
    runtime::BookItem& item = detail.item;
    // Comes before the likes, which take the item's circle, ratio and radius as their defaults.
    applyDetailItemFields(item, record, QStringLiteral("book_"));
    const LikesPresence likes = applyDetailTexts(detail, record, QStringLiteral("book_"));
    item.audio = runtime::readIntOr(record, QStringLiteral("audio"), 0) == 1;
    detail.volumes.clear();
    const PlayLists lists =
        parsePlayLists(app::mapValueOr<QString>(QString(), QStringLiteral("volumes"), record),
                       app::mapValueOr<QString>(QString(), QStringLiteral("urls"), record),
                       QStringLiteral("Volume "));
    for (const auto& [name, list] : lists) {
        std::vector<app::VodEpisode> chapters;
        chapters.reserve(list.size());
        // The reader's episode type holds the index as an int, hence the narrowing.
        for (const VodEpisode& e : list) chapters.push_back({e.flag, int(e.index), e.name, e.url});
        detail.volumes.emplace_back(name, std::move(chapters));
    }
    if (!likes.present) return;
    try {
        // An entry that is not a map is skipped, but one that throws while parsed stops the loop:
        // with the third of five malformed, the first two stay.
        detail.likes.clear();
        for (const Value& like : record.at(QStringLiteral("likes")).toList())
            if (like.isMap())
                detail.likes.push_back(runtime::parseBookItem(like.toMap(), item.site, item.circle,
                                                              item.ratio, false, item.radius));
    } catch (const std::exception&) {
        // A malformed like ends the likes; the detail itself stands.
    }
}

QCoro::Task<void> loadBookDetail(runtime::SiteCall call, std::shared_ptr<BookDetail> detail,
                                 DetailTextHandler onText) {
    // The coroutine holds its own share of the detail, so a page closed during the wait below does
    // not take it away.
    detail->volumes.clear();
    const std::optional<ValueMap> record = co_await fetchDetailRecord(
        std::move(call), detail->item.site, detail->item.id, std::move(onText));
    if (!record) co_return;
    try {
        applyBookDetailRecord(*detail, *record);
    } catch (...) {
        // Drops a partly filled volume list; item fields and texts written before the throw stay
        // as they are.
        detail->volumes.clear();
        base::logError(QString::fromLatin1("book detail load failed: ") +
                       base::describeCurrentException());
    }
}

// The content points at the detail for its texts, so the detail must outlive it. The author is
// read from the director text and the reader from the actor text.
InfoContent bookInfoContent(const BookDetail& detail) {
    const app::UiTexts& texts = app::currentUiTexts();
    return {.name = detail.item.name,
            .siteName = detail.item.site ? detail.item.site->name : QString(),
            .texts = &detail,
            .rows = {{texts.infoAuthor(), detail.director},
                     {texts.infoReader(), detail.actor},
                     {texts.infoRelated(), detail.related},
                     {texts.infoDesc(), detail.content}},
            .gapAfterLastRow = false};
}

}  // namespace quenlo::pages::detail

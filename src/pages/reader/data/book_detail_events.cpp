/*
 * Turns events on the book detail channel into record changes and reader content. Chapter choices
 * and reading positions go to the visit as detached tasks, so the handler does not wait for the
 * save. Loaded play data is answered on the same channel with the event that bookContentEvent()
 * builds from the reply and the visit's current record; other events are ignored.
 */
#include "pages/reader/data/book_detail_events.h"

#include "app/detached_task.h"
#include "runtime/site_play.h"
#include "runtime/site_records.h"

#include <QStringList>

namespace quenlo::pages::reader {

using app::AppEvent;
using app::AppEventName;
using app::VodEpisode;
using base::Value;
using base::ValueMap;

// The kind is tested before `audio`, so `audio` matters only for the Read kind. Without a record
// the position is 0.
std::optional<AppEvent> bookContentEvent(const ValueMap& reply, const VodEpisode& chapter,
                                         app::BookType kind, bool audio,
                                         const app::HistoryRecord* record) {
    const double position = readPositionOf(record, chapter);
    const Value& content = reply.at(QStringLiteral("content"));
    if (kind != app::BookType::Read) {
        if (!content.isList()) return AppEvent(AppEventName::BookLoadedError, chapter);
        QStringList addresses;
        // An empty list still gives a loaded event, with no addresses.
        for (const Value& v : content.toList()) addresses << runtime::textFormOf(v);
        return AppEvent(AppEventName::BookComicLoaded, chapter, addresses, position);
    }
    if (audio) {
        const Value& url = reply.at(QStringLiteral("url"));
        // A url of none passes this test and ends below as an empty address, which gives no event;
        // a number or a list is an error.
        if (!url.isNone() && !url.isText()) return AppEvent(AppEventName::BookLoadedError, chapter);
        const QString address = url.textOr(QString());
        if (address.isEmpty()) return std::nullopt;
        const ValueMap headers = runtime::playReplyHeaders(reply);
        // A named empty map lets `extra` be a reference in both cases without copying the record's
        // map. With no record both lengths come out as 0.
        const ValueMap noExtra;
        const ValueMap& extra = record ? record->extra : noExtra;
        return AppEvent(AppEventName::BookStartPlay, address, headers, chapter,
                        extra.at(QStringLiteral("sp")).intOr(0),
                        extra.at(QStringLiteral("ep")).intOr(0), position);
    }
    if (!content.isText()) return AppEvent(AppEventName::BookLoadedError, chapter);
    return AppEvent(AppEventName::BookNovelLoaded, chapter, content.toText(), position);
}

BookDetailEvents::BookDetailEvents(app::EventChannelGetter channel, BookRecordVisit& visit,
                                   const ChapterLists& lists, app::BookType kind, bool audio)
    : m_channel(std::move(channel)), m_visit(visit), m_lists(lists), m_kind(kind), m_audio(audio) {
    if (app::EventChannel* ch = m_channel ? m_channel() : nullptr)
        m_subscription = ch->subscribe([this](const AppEvent& e) { handleBookDetailEvent(e); });
}

void BookDetailEvents::handleBookDetailEvent(const AppEvent& event) {
    if (event.is(AppEventName::BookPlistSelect)) {
        // The lambda captures nothing, because captures would die with the lambda while the
        // coroutine may still be suspended. Parameters live in the coroutine itself: the event is
        // copied in, and the visit and lists may be references since they outlive this object.
        app::runDetached(
            [](BookRecordVisit& visit, AppEvent e, const ChapterLists& lists) -> QCoro::Task<void> {
                co_await visit.choose(e, lists);
            }(m_visit, event, m_lists),
            QStringLiteral("chapter choice"));
    } else if (event.is(AppEventName::BookReadPos)) {
        // The chapter may be passed by reference: a QCoro task runs at once up to its first
        // suspension, and storePosition() has used the chapter by then.
        app::runDetached(m_visit.storePosition(event.item<VodEpisode>(1), event.item<double>(2)),
                         QStringLiteral("read position"));
    } else if (event.is(AppEventName::BookPlaydataLoaded)) {
        // Read outside the try because the error answer needs the chapter as well.
        const VodEpisode& chapter = event.item<VodEpisode>(2);
        std::optional<AppEvent> answer;
        try {
            answer = bookContentEvent(event.item<ValueMap>(1), chapter, m_kind, m_audio,
                                      m_visit.record().get());
        } catch (const app::EventArgumentError&) {
            // A reply argument of the wrong type is answered as a load error, so that the waiting
            // reader still hears back.
            answer = AppEvent(AppEventName::BookLoadedError, chapter);
        }
        // The getter is asked again here, since the channel seen at construction may have closed
        // by now.
        if (answer) app::postAppEvent(m_channel ? m_channel() : nullptr, std::move(*answer));
    }
}

}  // namespace quenlo::pages::reader

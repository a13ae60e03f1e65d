/*
 * Shows one book with its cover, information and chapters, and keeps a read record for the visit.
 * rebuildBody builds the body and starts a chapter area, whose detached task restores the record
 * and posts BookDetailRecordLoaded on the page's channel. handleBodyEvent answers by making the
 * chapter controller, and rebuildListArea then replaces the loading view with the panel. A chapter
 * tap goes from the panel through the controller to openReader. endChapterArea undoes all this
 * before each rebuild and when the page goes.
 */
#include "pages/detail/book_detail_page.h"

#include "app/detached_task.h"
#include "app/ui/route_table.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/item_card_layout.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/detail_cover.h"
#include "pages/detail/detail_page_parts.h"
#include "pages/detail/video_info_view.h"
#include "pages/links/navigator_link_page.h"
#include "pages/links/route_tests.h"
#include "pages/reader/data/book_detail_events.h"
#include "pages/reader/data/chapter_controller.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::detail {

using app::AppEvent;
using app::AppEventName;

// One visit's read record and where its restore stands. The restore and the leave both run
// detached and hold this; a leave asked while the restore still runs waits for it, so a record
// that the restore saves after the page has gone is removed all the same.
struct BookDetailPage::ChapterVisit {
    ChapterVisit(app::RecordStore& store, runtime::BookItem book) : visit(store, std::move(book)) {}
    reader::BookRecordVisit visit;
    bool restored = false;
    bool leaving = false;
};

namespace {

// Takes the visit by value so that the coroutine keeps it alive until the leave is done, after the
// page has let go of it.
QCoro::Task<void> leaveVisit(std::shared_ptr<BookDetailPage::ChapterVisit> visit) {
    co_await visit->visit.leave();
}

}  // namespace

BookDetailPage::BookDetailPage(DetailServices services, runtime::BookItem book, app::BookType kind,
                               QWidget* parent)
    : DetailPageBase(std::move(services),
                     {AppEventName::BookDetailLoaded, AppEventName::BookDetailRealod}, parent),
      m_detail(std::make_shared<BookDetail>(initBookDetail(std::move(book), kind))),
      m_linkPage(std::make_shared<links::NavigatorLinkPage>(this, kind)) {
    setObjectName(QStringLiteral("bookDetailPage"));
    reattachAudioBook();
    rebuildBody();
    refreshDetail();
}

BookDetailPage::~BookDetailPage() {
    // Nothing that arrives after this reaches the page.
    stopPageEvents();
    m_bodySubscription.cancel();
    // The panel reads the controller: it goes first.
    delete m_body.data();
    endChapterArea();
}

// Null without a visit; rebuildListArea treats a null record as still loading.
app::HistoryRecordPtr BookDetailPage::record() const {
    return m_visit ? m_visit->visit.record() : nullptr;
}

void BookDetailPage::closeOnReply() {
    links::popRoutesUntil(this, links::isOutsideBookDetail);
}

// The load fills the page's own shared detail in place, so the volumes are empty from the start of
// a reload until its record is applied.
void BookDetailPage::refreshDetail() {
    startDetailLoad(loadBookDetail(m_services.call, m_detail, textReplies()));
}

void BookDetailPage::searchFromBookDetail() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    // The search page takes the detail page's place; the pages below stay.
    const app::RouteArgumentMap args{{QStringLiteral("bkType"), m_detail->kind},
                                     {QStringLiteral("wd"), m_detail->item.name}};
    navigator->pop();
    navigator->pushNamed(QStringLiteral("/book_search"), args);
}

void BookDetailPage::openLike(const runtime::BookItem& like) {
    links::pushNamedRemovingUntil(
        this, QStringLiteral("/book_detail"),
        app::bookRouteArgument(QStringLiteral("book"), like, m_detail->kind),
        links::isOutsideBookChain);
}

void BookDetailPage::onLinkTap(const QString& target) {
    app::runDetached(runtime::routeBookItemId(m_services.call, m_linkPage, m_detail->item,
                                              base::Value(std::int64_t(m_detail->kind)), target),
                     QStringLiteral("book detail link"));
}

InfoContent BookDetailPage::infoContent() const {
    return bookInfoContent(*m_detail);
}

void BookDetailPage::rebuildBody() {
    // The body holds the panel, and the panel holds a reference to the controller, so the body is
    // cleared before endChapterArea resets the controller.
    clearBody();
    m_panel = nullptr;
    m_bodySubscription.cancel();
    // The chapter area goes with the loaded body (a reload, or the page going).
    endChapterArea();
    // Without a body there is no subscription, visit or controller either: all three were dropped
    // above and are made only below.
    if (!makeBody()) return;
    makeTopArea()->addWidget(new CoverView(m_detail->item,
                                           browse::bookCoverPlaceholderText(m_detail->item),
                                           m_services.pictures, m_topArea));
    // Subscribed before startChapterArea, so the record event cannot be missed even when the
    // restore finishes without waiting.
    m_bodySubscription =
        m_channel->subscribe([this](const AppEvent& event) { handleBodyEvent(event); });
    finishBody();
    startChapterArea();
    rebuildListArea();
}

void BookDetailPage::startChapterArea() {
    if (!m_services.records) return;
    app::RecordStore& store = app::recordStoreForBookKind(*m_services.records, m_detail->kind);
    // A new visit for each loaded body; the restore task compares this pointer to tell its own
    // visit from a later one.
    m_visit = std::make_shared<ChapterVisit>(store, m_detail->item);
    m_chapters = std::make_shared<reader::ChapterBook>(reader::ChapterBook{
        m_detail->item.site, m_detail->kind, m_detail->item.audio, m_detail->volumes});
    m_events = std::make_unique<reader::BookDetailEvents>(
        channelGetter(), m_visit->visit, m_chapters->lists, m_detail->kind, m_detail->item.audio);
    // The lambda captures nothing and takes everything as parameters, since a coroutine copies its
    // parameters into its frame while captures would die with the temporary lambda. The guarded
    // page pointer lets the page go during the restore; the shared visit and chapters stay alive
    // for it.
    app::runDetached(
        [](QPointer<BookDetailPage> self, std::shared_ptr<ChapterVisit> visit,
           std::shared_ptr<const reader::ChapterBook> chapters) -> QCoro::Task<void> {
            co_await visit->visit.restore(chapters->lists);
            // Nothing suspends between setting this flag and testing the other, so just one side
            // runs the leave. Closed during the restore: endChapterArea sees restored false and
            // starts nothing, and this task then sees leaving true. Closed afterwards:
            // endChapterArea sees restored true and starts the leave itself.
            visit->restored = true;
            if (visit->leaving) {
                co_await visit->visit.leave();
                co_return;
            }
            if (!self || self->m_visit != visit) co_return;
            app::postAppEvent(self->channelGetter()(),
                              AppEvent(AppEventName::BookDetailRecordLoaded));
        }(this, m_visit, m_chapters),
        QStringLiteral("read record"));
}

// Takes the parts down in the reverse order of their making: the watch was given the controller,
// the controller the chapters, and the events the visit. Calling it again is harmless, as the
// resets do nothing on null and the visit has been moved out.
void BookDetailPage::endChapterArea() {
    m_readerWatch.reset();
    m_controller.reset();  // drops the chapter loads and prefetches in flight
    m_events.reset();
    m_chapters.reset();
    if (!m_visit) return;
    const std::shared_ptr<ChapterVisit> visit = std::move(m_visit);
    visit->leaving = true;
    // A restore still running removes its record itself once done.
    if (visit->restored) app::runDetached(leaveVisit(visit), QStringLiteral("read record leave"));
}

void BookDetailPage::reattachAudioBook() {
    if (m_detail->item.audio && m_services.reattachAudioBookChannel)
        m_services.reattachAudioBookChannel(runtime::siteKeyOf(m_detail->item.site),
                                            m_detail->item.id, channelGetter());
}

void BookDetailPage::handleBodyEvent(const AppEvent& event) {
    if (event.is(AppEventName::BookDetailRecordLoaded)) {
        // A book the list did not mark is known to be an audio book once its detail came.
        reattachAudioBook();
        // A repeated event keeps the live controller, which the panel and the reader watch use.
        // Without volumes none is made, and the list area shows the empty notice.
        if (!m_controller && m_visit && m_visit->visit.record() && !m_detail->volumes.empty()) {
            const app::HistoryRecord& record = *m_visit->visit.record();
            reader::ChapterPanelStart start = reader::chapterPanelStartOf(record);
            // The book page shows wide buttons unless the record says otherwise.
            if (!record.extra.contains(app::record_extra::kWide)) start.wide = true;
            // The position, order and width saved in the record are the controller's starting
            // state, which is why it has to wait for the restore.
            m_controller = std::make_unique<reader::ChapterController>(channelGetter(), m_chapters,
                                                                       start, m_services.call);
            toolkit::Navigator* navigator = toolkit::Navigator::of(this);
            if (navigator && m_services.watchReaders)
                m_readerWatch = m_services.watchReaders(*navigator, *m_controller);
        }
        rebuildListArea();
    }
    // "book_start_play" needs nothing here: the audio-book page resolves and starts its chapters.
}

// Run by the panel right after the controller has opened the tapped chapter, so the controller's
// current index is already the new one. Audio is tested first because an audio book may also have
// the Read kind, which would lead to the novel reader.
void BookDetailPage::openReader() {
    if (m_detail->item.audio) {
        playAudioBook();
        return;
    }
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    const QString route = m_detail->kind == app::BookType::Read
                              ? QStringLiteral("/book_novel_reader")
                              : QStringLiteral("/book_comic_reader");
    // The reader gets the page's channel getter, so both work over the same events.
    navigator->pushNamed(route,
                         app::RouteArgumentMap{{QStringLiteral("event"), channelGetter()},
                                               {QStringLiteral("title"), m_detail->item.name}});
}

void BookDetailPage::playAudioBook() {
    if (!m_services.startAudioBook || !m_controller || !m_visit || !m_visit->visit.record() ||
        !m_chapters) {
        base::logError(QStringLiteral("an audio book chapter cannot be played here"));
        return;
    }
    AudioBookStart start;
    start.kind = m_detail->kind;
    start.record = m_visit->visit.record();
    start.book = {runtime::siteKeyOf(m_detail->item.site), m_detail->item.id, m_chapters->lists,
                  m_detail->item};
    // Volume, order and index are read together from the controller, since an index has meaning
    // only within its volume and order.
    start.flag = m_controller->currentFlag();
    start.sort = m_controller->sort();
    start.index = m_controller->currentIndex();
    start.channel = channelGetter();
    m_services.startAudioBook(this, start);
}

void BookDetailPage::rebuildListArea() {
    if (!m_listArea) return;
    m_panel = nullptr;
    QVBoxLayout* column = startListColumn();
    // Loading shows while there is no record, or while there are volumes but no controller yet. A
    // record with no volumes gives the empty notice. The last branch is therefore reached only
    // with volumes and a controller, which the panel needs: it is given the controller by
    // reference.
    if (!record() || (!m_detail->volumes.empty() && !m_controller)) {
        addListLoading(*column);
    } else if (m_detail->volumes.empty()) {
        addListEmptyNotice(
            *column, app::currentUiTexts().booklistEmpty(), [this] { reloadBookDetail(); },
            [this] { searchFromBookDetail(); });
    } else {
        m_panel = new BookChapterPanel(
            m_detail, *m_controller, m_services.pictures,
            [this](const runtime::BookItem& like) { openLike(like); }, [this] { openReader(); },
            m_services.desktop, m_services.frames, m_listArea);
        column->addWidget(m_panel, 1);
    }
    showListColumn();
}

}  // namespace quenlo::pages::detail

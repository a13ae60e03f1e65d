/*
 * Turns chapter requests into an index, a site call and a posted reply. The panel asks through
 * methods, the readers through the channel. postSelect() announces a choice, which comes back to
 * handleChapterNavigation() and is answered with whether a previous and a next chapter exist. A
 * load takes its reply from the cache, from a prefetch in flight or from the site. Indexes count
 * in the order shown, so a flip of the order has to remap them. Coroutines share one generation
 * counter, checked after each wait.
 */
#include "pages/reader/data/chapter_controller.h"

#include "app/detached_task.h"
#include "base/app_log.h"
#include "runtime/site_play.h"

#include <QPointer>

#include <stdexcept>

namespace quenlo::pages::reader {

using app::AppEvent;
using app::AppEventName;
using app::VodEpisode;
using base::Value;
using base::ValueMap;

namespace {

// The failure that wakes the waiters of a load that was cancelled.
class LoadCancelled : public std::runtime_error {
public:
    LoadCancelled() : std::runtime_error("chapter load cancelled") {}
};

}  // namespace

ChapterController::ChapterController(app::EventChannelGetter channel,
                                     std::shared_ptr<const ChapterBook> book,
                                     ChapterPanelStart start, runtime::SiteCall call,
                                     QObject* parent)
    : QObject(parent),
      m_channel(std::move(channel)),
      m_book(std::move(book)),
      m_call(std::move(call)),
      m_currentIndex(start.index),
      m_selectedIndex(start.index),
      m_wide(start.wide),
      m_sort(start.sort) {
    Q_ASSERT(m_book);
    // A start flag that names no list falls back to the first list. The start index is taken as
    // given; loadCurrent() checks its range before a chapter is fetched.
    if (findChapterList(m_book->lists, start.flag))
        m_currentFlag = start.flag;
    else if (!m_book->lists.empty())
        m_currentFlag = m_book->lists.front().first;
    m_selectedFlag = m_currentFlag;
    if (app::EventChannel* ch = m_channel ? m_channel() : nullptr)
        m_subscription =
            ch->subscribe([this](const AppEvent& event) { handleChapterNavigation(event); });
}

ChapterController::~ChapterController() {
    cancelPendingLoads();
}

int ChapterController::chapterCount() const {
    const std::vector<VodEpisode>* list = findChapterList(m_book->lists, m_currentFlag);
    return list ? int(list->size()) : 0;
}

std::vector<VodEpisode> ChapterController::displayedList() const {
    const std::vector<VodEpisode>* list = findChapterList(m_book->lists, m_currentFlag);
    return list ? displayedChapters(*list, m_sort) : std::vector<VodEpisode>{};
}

bool ChapterController::isHighlighted(int index) const {
    return index == m_currentIndex;
}

// Only browsing: nothing is posted and the selected index stays. With index 5 of list A selected,
// showing B gives 0 and going back to A gives 5 again. An unknown flag changes nothing.
void ChapterController::showList(const QString& flag) {
    if (!findChapterList(m_book->lists, flag)) return;
    m_currentFlag = flag;
    m_currentIndex = flag == m_selectedFlag ? m_selectedIndex : 0;
    emit currentChanged(m_currentIndex);
}

// Chooses without loading: the content is fetched when a reader posts its replay request, as
// ReaderSession::start() does.
void ChapterController::openChapter(int index) {
    if (index < 0 || index >= chapterCount()) return;
    m_currentIndex = index;
    postSelect();
    emit currentChanged(m_currentIndex);
}

void ChapterController::setSort(bool sort) {
    if (sort == m_sort) return;
    m_sort = sort;
    // The same chapters stay chosen: their places in the reversed order.
    const auto mirrored = [this](const QString& flag, int index) {
        // Each index is mapped with the length of its own list, as the current and the selected
        // list may differ. In a list of 10, index 2 becomes 7 and a second flip gives 2 again; an
        // index outside the list stays as it is.
        const std::vector<VodEpisode>* list = findChapterList(m_book->lists, flag);
        const int n = list ? int(list->size()) : 0;
        return index >= 0 && index < n ? n - 1 - index : index;
    };
    m_currentIndex = mirrored(m_currentFlag, m_currentIndex);
    m_selectedIndex = mirrored(m_selectedFlag, m_selectedIndex);
    // The selected choice is sent, not the list being browsed. The trailing item marks a change of
    // layout or order, for which BookRecordVisit::choose() sets no "keep".
    postEvent(AppEvent(AppEventName::BookPlistSelect, m_selectedFlag, m_selectedIndex, m_wide,
                       m_sort, false));
    emit currentChanged(m_currentIndex);
}

void ChapterController::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    postEvent(AppEvent(AppEventName::BookPlistSelect, m_selectedFlag, m_selectedIndex, m_wide,
                       m_sort, false));
}

void ChapterController::handleChapterNavigation(const AppEvent& event) {
    const int count = chapterCount();
    if (event.is(AppEventName::BookPlistSelect)) {
        m_selectedFlag = event.item<QString>(1);
        m_selectedIndex = int(event.item<std::int64_t>(2));
        // A choice posted before the order last flipped counts in the other order.
        const std::vector<VodEpisode>* list = findChapterList(m_book->lists, m_selectedFlag);
        const int n = list ? int(list->size()) : 0;
        // In a list of 10, index 2 posted unsorted and delivered after a flip to sorted is read as
        // 7, the present place of the same chapter.
        if (event.item<bool>(4) != m_sort && m_selectedIndex >= 0 && m_selectedIndex < n)
            m_selectedIndex = n - 1 - m_selectedIndex;
        postEvent(AppEvent(AppEventName::BookPlistHadPrev, m_selectedIndex >= 1));
        postEvent(AppEvent(AppEventName::BookPlistHadNext, m_selectedIndex < count - 1));
    } else if (event.is(AppEventName::BookReadReplay)) {
        postSelect();
        emit currentChanged(m_currentIndex);
        loadCurrent();
    } else if (event.is(AppEventName::BookReadPrev)) {
        if (m_currentIndex <= 0) return;
        --m_currentIndex;
        postSelect();
        emit currentChanged(m_currentIndex);
        loadCurrent();
    } else if (event.is(AppEventName::BookReadNext)) {
        if (m_currentIndex >= count - 1) return;
        ++m_currentIndex;
        postSelect();
        emit currentChanged(m_currentIndex);
        loadCurrent();
    } else if (event.is(AppEventName::BookAudioPostion)) {
        // Compared as 64 bits before it is narrowed to int. Only the current index follows the
        // report: nothing is posted or loaded, and the selected index stays.
        const std::int64_t at = event.item<std::int64_t>(1);
        if (at < 0 || at >= count) return;
        m_currentIndex = int(at);
        emit currentChanged(m_currentIndex);
    }
}

bool ChapterController::cacheChapterContent(const ValueMap& reply, const VodEpisode& chapter) {
    const Value* content = reply.find(QStringLiteral("content"));
    if (!content) return false;
    bool usable = false;
    if (m_book->kind == app::BookType::Read)
        usable = content->isText() && !content->toText().isEmpty();
    else if (m_book->kind == app::BookType::Comic)
        usable = content->isList() && !content->toList().empty();
    if (usable) m_cache.insert(chapter, reply);
    return usable;
}

// The pointer leads into m_cache and may dangle after the next insert, so the reply has to be
// copied before any co_await, as loadChapter() does.
const ValueMap* ChapterController::cachedContent(const VodEpisode& chapter) const {
    const auto it = m_cache.constFind(chapter);
    return it == m_cache.cend() ? nullptr : &*it;
}

void ChapterController::cancelPendingLoads() {
    // Raised in place, because running coroutines hold the same int. This and the emptying of
    // m_pending come before the rejections: a waiter that resumes at once then already sees its
    // load as dropped.
    ++*m_generation;
    const auto pending = std::move(m_pending);
    m_pending.clear();
    for (const base::ValuePromise& promise : pending)
        promise.reject(std::make_exception_ptr(LoadCancelled()));
}

void ChapterController::postSelect() {
    // The chapter is chosen now, not when the channel brings the choice back: an order toggle
    // before that maps this chapter, not the one chosen before.
    m_selectedFlag = m_currentFlag;
    m_selectedIndex = m_currentIndex;
    postEvent(
        AppEvent(AppEventName::BookPlistSelect, m_currentFlag, m_currentIndex, m_wide, m_sort));
}

void ChapterController::postEvent(AppEvent event) {
    app::postAppEvent(m_channel ? m_channel() : nullptr, std::move(event));
}

void ChapterController::loadCurrent() {
    const std::vector<VodEpisode> shown = displayedList();
    if (m_currentIndex < 0 || m_currentIndex >= int(shown.size())) return;
    app::runDetached(loadChapter(shown[std::size_t(m_currentIndex)], m_currentIndex),
                     QStringLiteral("chapter load"));
}

// Takes the chapter by value, since the caller's list may be gone when the coroutine resumes.
QCoro::Task<void> ChapterController::loadChapter(VodEpisode chapter, int index) {
    QPointer<ChapterController> self(this);
    const std::shared_ptr<int> generation = m_generation;
    const int started = *generation;
    const auto alive = [&] { return self && *generation == started; };
    // A book with audio set that is not a comic goes to the site on each load and starts no
    // prefetch.
    const bool cached = m_book->kind == app::BookType::Comic || !m_book->audio;

    // Waiting for a running prefetch saves a second call for the same chapter. Its outcome is not
    // read here: a usable reply is found in the cache below, and after an unusable one the site is
    // asked again.
    if (cached && m_pending.contains(chapter)) {
        const base::ValueFuture prefetched = m_pending.value(chapter).future();
        try {
            co_await prefetched;
        } catch (...) {
        }
        if (!alive()) co_return;
    }
    ValueMap reply;
    if (const ValueMap* hit = cached ? cachedContent(chapter) : nullptr) {
        reply = *hit;
    } else {
        reply = co_await runtime::callSitePlay(m_call, m_book->site, chapter.flag, chapter.url);
        if (!alive()) co_return;
        if (cached) cacheChapterContent(reply, chapter);
    }
    postEvent(AppEvent(AppEventName::BookPlaydataLoaded, reply, chapter));
    if (!cached) co_return;
    // The reader will most likely want the next two chapters of the order shown.
    const std::vector<VodEpisode> shown = displayedList();
    for (int next = index + 1; next <= index + 2 && next < int(shown.size()); ++next)
        app::runDetached(prefetch(shown[std::size_t(next)]), QStringLiteral("chapter prefetch"));
}

QCoro::Task<void> ChapterController::prefetch(VodEpisode chapter) {
    if (m_pending.contains(chapter) || cachedContent(chapter)) co_return;
    QPointer<ChapterController> self(this);
    const std::shared_ptr<int> generation = m_generation;
    const int started = *generation;
    const base::ValuePromise done;
    m_pending.insert(chapter, done);
    const ValueMap reply =
        co_await runtime::callSitePlay(m_call, m_book->site, chapter.flag, chapter.url);
    // cancelPendingLoads() has already rejected this promise and emptied m_pending, and a newer
    // prefetch of the chapter may hold the entry now, so nothing is touched.
    if (!self || *generation != started) co_return;
    // The reply is cached before the promise resolves, because a waiting loadChapter() looks into
    // the cache when it wakes.
    cacheChapterContent(reply, chapter);
    m_pending.remove(chapter);
    done.resolve(Value(true));
}

}  // namespace quenlo::pages::reader

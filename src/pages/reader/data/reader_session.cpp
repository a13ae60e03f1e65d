/*
 * Runs one open reader: asks for chapters with posted events, takes their content from the channel
 * and tells the view through signals. start() has to come first, as it subscribes. A turn, a pull
 * or an approaching end goes through makePending() and requestChapter(); the answer reaches
 * chapterArrived() or chapterFailed(), which settle m_pending, and waitPending() clears it for the
 * next request. A novel grows in m_paragraphs with one mark per chapter, whose counts of visible
 * paragraphs decide the title and the reported position; a comic replaces its images.
 */
#include "pages/reader/data/reader_session.h"

#include "app/detached_task.h"
#include "app/ui_texts.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quenlo::pages::reader {

using app::AppEvent;
using app::AppEventName;
using base::Value;

namespace {

constexpr double kBarHideOffset = 28;

class ChapterNotLoaded : public std::runtime_error {
public:
    ChapterNotLoaded() : std::runtime_error("") {}
};

// The mark with the most paragraphs in view, the later one on a tie; -1 when none is in view.
int mostInView(const std::vector<NovelChapterMark>& marks) {
    int best = -1;
    int bestCount = 0;
    for (int i = 0; i < int(marks.size()); ++i) {
        const int count = marks[std::size_t(i)].visibleCount;
        // Zero counts are left out, as the >= would otherwise choose a chapter out of view. Counts
        // 2, 3, 3 give index 2; all zeros give -1.
        if (count > 0 && count >= bestCount) {
            best = i;
            bestCount = count;
        }
    }
    return best;
}

}  // namespace

QStringList splitParagraphs(const QString& text) {
    // Empty pieces are kept: "a<br><br>b" gives three paragraphs and an empty text gives one. The
    // tags match in lower case only.
    static const QRegularExpression separator(QStringLiteral("\n|<br>|<br/>|<br />"));
    return text.split(separator);
}

ReaderSession::ReaderSession(Kind kind, app::EventChannelGetter channel, Options options,
                             QObject* parent)
    : QObject(parent), m_kind(kind), m_channel(std::move(channel)), m_options(options) {
    for (QTimer* timer : {&m_pendingBound, &m_barsTimer, &m_sideButtonsTimer})
        timer->setSingleShot(true);
    // An answer that never comes must not block every further turn: the guard gives up.
    connect(&m_pendingBound, &QTimer::timeout, this, [this] {
        completePending(false);
        m_pending.reset();
    });
    connect(&m_barsTimer, &QTimer::timeout, this, [this] { setBarsVisible(false); });
    connect(&m_sideButtonsTimer, &QTimer::timeout, this, [this] { setSideButtonsVisible(false); });
}

ReaderSession::~ReaderSession() {
    m_subscription.cancel();
    // Wakes the waiters, which find the session gone and end.
    completePending(false);
}

void ReaderSession::start() {
    app::EventChannel* channel = m_channel ? m_channel() : nullptr;
    if (!channel) return;
    // Subscribed before the request is posted, so that no answer to it is missed.
    m_subscription = channel->subscribe([this](const AppEvent& e) { handleEvent(e); });
    post(AppEvent(AppEventName::BookReadReplay));
}

void ReaderSession::reloadChapter() {
    setLoadState(ReaderLoadState::Loading);
    post(AppEvent(AppEventName::BookReadReplay));
}

void ReaderSession::showBars() {
    setBarsVisible(true);
    // Ends a countdown begun by showControls(), which would otherwise hide bars that are meant to
    // stay until the reader scrolls.
    m_barsTimer.stop();
}

void ReaderSession::showControls() {
    if (!m_barsVisible && !m_barsTimer.isActive()) {
        setBarsVisible(true);
        m_barsTimer.start(m_options.hideControlsAfter);
    }
    if (!m_sideButtonsVisible && !m_sideButtonsTimer.isActive()) {
        setSideButtonsVisible(true);
        m_sideButtonsTimer.start(m_options.hideControlsAfter);
    }
}

void ReaderSession::scrolledTo(double pixels) {
    if (pixels >= kBarHideOffset && m_barsVisible)
        setBarsVisible(false);
    else if (pixels < kBarHideOffset && !m_barsVisible)
        showBars();
}

void ReaderSession::handleEvent(const AppEvent& event) {
    if (event.is(AppEventName::BookPlistHadNext)) {
        m_hasNext = event.item<bool>(1);
    } else if (event.is(AppEventName::BookPlistHadPrev)) {
        m_hasPrevious = event.item<bool>(1);
    } else if (event.is(m_kind == Kind::Novel ? AppEventName::BookNovelLoaded
                                              : AppEventName::BookComicLoaded)) {
        chapterArrived(event);
    } else if (event.is(AppEventName::BookLoadedError)) {
        chapterFailed();
    }
}

void ReaderSession::chapterArrived(const AppEvent& event) {
    const app::VodEpisode& chapter = event.item<app::VodEpisode>(1);
    const double position = event.item<double>(3);
    if (m_kind == Kind::Comic) {
        const QStringList& images = event.item<QStringList>(2);
        showBars();
        m_comicChapter = chapter;
        m_comicImages = images;
        // A comic chapter always opens at its top: the position is not used.
        emit comicChapterShown();
    } else {
        const QString& text = event.item<QString>(2);
        // Only the first chapter of a text restores a position: one appended below must not move
        // the reader, so even an offset not yet taken is dropped.
        m_restorePending = false;
        m_restoreOffset = 0;
        if (m_marks.empty()) {
            showBars();
            m_title = chapter.name;
            emit titleChanged(m_title);
            m_restoreOffset = position;
            m_restorePending = position != 0;
        }
        // Both are read before anything is appended: the mark needs the index of the chapter's
        // first paragraph, and the paragraphs need the index their mark will get.
        const int first = int(m_paragraphs.size());
        const int ordinal = int(m_marks.size());
        for (const QString& piece : splitParagraphs(text))
            m_paragraphs.push_back(NovelParagraph{piece, ordinal, m_nextKey++, false});
        m_marks.push_back(NovelChapterMark{chapter, first, false, 0});
        emit paragraphsAppended(first);
    }
    setLoadState(ReaderLoadState::Shown);
    completePending(true);
}

void ReaderSession::chapterFailed() {
    showBars();
    setLoadState(ReaderLoadState::Failed);
    completePending(false);
    // Chapters read earlier go too, so the next one to arrive finds no marks and starts a new text
    // with its own title and position.
    if (m_kind == Kind::Novel) clearText();
}

void ReaderSession::clearText() {
    // m_nextKey is not reset: a late visibility report for a row of the old text then matches no
    // key of the new one.
    m_paragraphs.clear();
    m_marks.clear();
    // A new text starts at extent 0 again: the next chapter must be asked for at any extent.
    m_lastAutoNextExtent = 0;
    emit paragraphsCleared();
}

void ReaderSession::post(AppEvent event) {
    app::postAppEvent(m_channel ? m_channel() : nullptr, std::move(event));
}

void ReaderSession::requestChapter(Direction direction, bool clear) {
    const bool next = direction == Direction::Next;
    if (!(next ? m_hasNext : m_hasPrevious)) return;
    if (m_kind == Kind::Novel) {
        if (clear) showBars();
        if (!m_marks.empty()) {
            // The chapter left counts as read: position 0 removes its stored one, and the finished
            // flag keeps scrollEnded() from storing it again. This has to precede clearText(),
            // which drops the mark.
            m_marks.back().finished = true;
            post(AppEvent(AppEventName::BookReadPos, m_marks.back().chapter, 0.0));
        }
        if (clear) clearText();
    } else {
        showBars();
    }
    post(AppEvent(next ? AppEventName::BookReadNext : AppEventName::BookReadPrev));
}

base::ValuePromise ReaderSession::makePending() {
    Q_ASSERT(!m_pending);
    m_pending.emplace();
    m_pendingBound.start(m_options.requestBound);
    return *m_pending;
}

// Settles the promise but leaves it in m_pending, where it goes on blocking turns until
// waitPending() or the caller resets it. Without a promise, as for the answer to start(), nothing
// happens.
void ReaderSession::completePending(bool ok) {
    if (!m_pending) return;
    m_pendingBound.stop();
    if (ok)
        m_pending->resolve(Value(true));
    else
        m_pending->reject(std::make_exception_ptr(ChapterNotLoaded()));
}

QCoro::Task<bool> ReaderSession::waitPending() {
    if (!m_pending) co_return false;
    QPointer<ReaderSession> self(this);
    const base::ValueFuture future = m_pending->future();
    bool ok = false;
    try {
        co_await future;
        ok = true;
    } catch (...) {
    }
    if (!self) co_return false;
    // During the wait the timer may have dropped this promise and a new request set another; that
    // one belongs to its own waiter and has to stay.
    if (m_pending && m_pending->future().sameAs(future)) m_pending.reset();
    co_return ok;
}

QCoro::Task<void> ReaderSession::awaitPendingChapter() {
    co_await waitPending();
}

void ReaderSession::setLoadState(ReaderLoadState state) {
    if (state == m_loadState) return;
    m_loadState = state;
    emit loadStateChanged(state);
}

void ReaderSession::setBarsVisible(bool visible) {
    if (visible == m_barsVisible) return;
    m_barsVisible = visible;
    emit barsVisibleChanged(visible);
}

void ReaderSession::setSideButtonsVisible(bool visible) {
    if (visible == m_sideButtonsVisible) return;
    m_sideButtonsVisible = visible;
    emit sideButtonsVisibleChanged(visible);
}

QCoro::Task<void> ReaderSession::turnChapter(Direction direction) {
    // The buttons stay while the user keeps pressing and go a while after the last press.
    m_sideButtonsTimer.start(m_options.hideControlsAfter);
    if (m_pending) co_return;
    const bool next = direction == Direction::Next;
    if (!(next ? m_hasNext : m_hasPrevious)) {
        emit notice(next ? app::lookupUiText(QStringLiteral("到底了"), QStringLiteral("noNext"))
                         : app::lookupUiText(QStringLiteral("到头了"), QStringLiteral("noPrev")));
        co_return;
    }
    QPointer<ReaderSession> self(this);
    // The neighbour was checked first, because requestChapter() returns silently without one and
    // the promise would then wait for the timer.
    makePending();
    requestChapter(direction, true);
    const bool ok = co_await waitPending();
    if (self && ok) emit jumpToTopRequested();
}

QCoro::Task<void> ReaderSession::edgePull(Direction direction) {
    if (m_pending) co_return;
    const bool next = direction == Direction::Next;
    makePending();
    if (!(next ? m_hasNext : m_hasPrevious)) {
        emit notice(next ? app::lookupUiText(QStringLiteral("到底了"), QStringLiteral("noNext"))
                         : app::lookupUiText(QStringLiteral("到头了"), QStringLiteral("noPrev")));
        completePending(true);
        m_pending.reset();
        co_return;
    }
    QPointer<ReaderSession> self(this);
    // Novel: a pull at the top replaces the text, a pull at the bottom appends below it.
    requestChapter(direction, m_kind == Kind::Novel && !next);
    const bool ok = co_await waitPending();
    if (self && ok && m_kind == Kind::Comic) emit jumpToTopRequested();
}

// One use per restored position: a second call gives nothing, so a later layout does not throw the
// reader back.
std::optional<double> ReaderSession::takeRestoreOffset() {
    if (!m_restorePending) return std::nullopt;
    m_restorePending = false;
    return m_restoreOffset;
}

void ReaderSession::nearEnd(double maxExtent, double pixels, double viewportHeight) {
    if (m_pending || m_loadState != ReaderLoadState::Shown || !m_hasNext) return;
    if (maxExtent <= 0 || maxExtent == m_lastAutoNextExtent) return;
    // With an extent of 3000 and a viewport of 600 the limit is 100: pixels 2900 asks for nothing,
    // 2901 does. Remembering the extent allows one request per text length, so an unanswered one
    // is not repeated on each scroll.
    if (maxExtent - pixels >= viewportHeight / 6) return;
    m_lastAutoNextExtent = maxExtent;
    makePending();
    requestChapter(Direction::Next, false);
    // The waiter has to run although its result is not used: it takes the settled promise out of
    // m_pending, and without it later turns would be refused.
    app::runDetached(awaitPendingChapter(), QStringLiteral("next chapter"));
}

// Covers what nearEnd() leaves out: a text that fits the viewport has extent 0 and cannot be
// scrolled, so the next chapter is asked for without a scroll.
void ReaderSession::fillScreen(double maxExtent) {
    if (m_pending || !m_hasNext || maxExtent > 0) return;
    makePending();
    requestChapter(Direction::Next, false);
    app::runDetached(awaitPendingChapter(), QStringLiteral("next chapter"));
}

void ReaderSession::setParagraphVisible(int index, std::uint64_t key, bool visible) {
    if (index < 0 || index >= int(m_paragraphs.size())) return;
    NovelParagraph& p = m_paragraphs[std::size_t(index)];
    // The key guards against an index that now belongs to another paragraph. An unchanged state is
    // ignored, so that visibleCount stays the number of paragraphs flagged visible.
    if (p.key != key || p.visible == visible) return;
    p.visible = visible;
    NovelChapterMark& mark = m_marks[std::size_t(p.chapterIndex)];
    mark.visibleCount += visible ? 1 : -1;
    updateTitle();
}

void ReaderSession::updateTitle() {
    const int best = mostInView(m_marks);
    if (best < 0) return;
    const QString& name = m_marks[std::size_t(best)].chapter.name;
    if (name == m_title) return;
    m_title = name;
    emit titleChanged(m_title);
}

// Needs one place per mark, in the same order; differing counts give nothing. With starts 0 and
// 1200, no paragraph in view and pixels 1500, the last start passed is the second, so the result
// is index 1 and offset 300. A finished chapter is not reported, and pixels above the chapter's
// start give offset 0.
std::optional<std::pair<int, double>> ReaderSession::positionToReport(
    const std::vector<ChapterPlace>& places, double pixels) const {
    if (m_marks.empty() || places.size() != m_marks.size()) return std::nullopt;
    int best = mostInView(m_marks);
    if (best < 0)
        for (int i = 0; i < int(places.size()); ++i)
            if (places[std::size_t(i)].start <= pixels) best = i;
    if (best < 0) best = 0;
    if (m_marks[std::size_t(best)].finished) return std::nullopt;
    return std::pair{best, std::max(0.0, pixels - places[std::size_t(best)].start)};
}

void ReaderSession::scrollEnded(const std::vector<ChapterPlace>& places, double pixels) {
    if (const auto report = positionToReport(places, pixels))
        post(AppEvent(AppEventName::BookReadPos, m_marks[std::size_t(report->first)].chapter,
                      report->second));
}

}  // namespace quenlo::pages::reader

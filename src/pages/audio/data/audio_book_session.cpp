/*
 * Takes a book queue chapter by chapter through the player. A skip, a row tap or a natural end
 * first writes the pending position, then has the queue index changed, forgets the old chapter and
 * calls playAudioBookChapter, which asks the site for an address and starts the opening. A chapter
 * sits in the opening fields until a positive duration report moves it to the playing fields, and
 * positions are kept only for the latter. The coroutines suspend in between, so a step that uses
 * the session after a wait first checks that it still exists.
 */
#include "pages/audio/data/audio_book_session.h"

#include "app/event_channel.h"
#include "base/app_log.h"
#include "pages/audio/data/shared_audio_player.h"
#include "player/audio_item.h"
#include "runtime/site_play.h"
#include "runtime/site_records.h"

#include <QPointer>

namespace quenlo::pages::audio {

using app::AppEvent;
using app::AppEventName;
using app::VodEpisode;
using base::Value;
using base::ValueMap;

namespace {

const runtime::BookItem* bookItemOf(const app::AudioBookQueue& queue) {
    // The pointer form of any_cast gives null instead of throwing when the queue holds no such
    // item, so callers test the result.
    return std::any_cast<runtime::BookItem>(&queue.book.item);
}

// Whole seconds of a stored millisecond value (integer or real; 0 when absent).
std::int64_t storedSeconds(const Value& value) {
    // A real value is cut to an integer before the division, and the rest is dropped: 65900 gives
    // 65.
    return std::int64_t(value.numberOr(0)) / 1000;
}

}  // namespace

AudioBookSession::AudioBookSession(app::AudioBookQueue& queue, AudioPageServices services,
                                   QObject* parent)
    : AudioPageSession(std::move(services), parent), m_queue(queue) {}

AudioBookSession::~AudioBookSession() = default;

QString AudioBookSession::loadedKey(const app::AudioBookQueue& queue, int index) {
    // An index out of range gives an empty key, which start() relies on when it compares keys.
    if (index < 0 || index >= int(queue.chapters.size())) return {};
    return queue.book.siteKey + QStringLiteral("###") + queue.book.id + QLatin1Char('|') +
           app::chapterPositionKey(queue.chapters[std::size_t(index)]);
}

void AudioBookSession::start() {
    // The media controls may call these actions after the session is gone; the guarded pointer
    // then turns them into no-ops.
    QPointer<AudioBookSession> self(this);
    quenlo::player::AudioHandlerBinding binding;
    binding.skipToNext = [self] {
        if (self) runAudioCommand(self->skipToNext(), "next chapter");
    };
    binding.skipToPrevious = [self] {
        if (self) runAudioCommand(self->skipToPrevious(), "previous chapter");
    };
    // Must come before the check below, because player() is set here.
    attachPlayer(std::move(binding));

    const int index = m_queue.index;
    SharedAudioPlayer* shared = services().sharedPlayer;
    const bool loaded = shared && !shared->loadedItem.isEmpty() &&
                        shared->loadedItem == loadedKey(m_queue, index) && player() &&
                        player()->platformPlayer() && player()->state().playlist.index >= 0;
    if (!loaded) {
        runAudioCommand(playAudioBookChapter(), "audio-book chapter");
        return;
    }
    // The chapter is still open in the shared player: go on with it where it is.
    m_playingIndex = index;
    // The index is in range here: the loaded key is not empty and equals loadedKey(), which is
    // empty for a bad index. The playing fields are set directly, since an already open file need
    // not report its duration again.
    m_playingChapter = m_queue.chapters[std::size_t(index)];
    currentIndex.setValue(index);
    hasPrevious.setValue(index >= 1);
    hasNext.setValue(index < int(m_queue.chapters.size()) - 1);
}

void AudioBookSession::leaveChapter() {
    // With no playing index, late reports from the old file are dropped by onPositionMs. An
    // unsaved position is discarded too, so callers flush first.
    m_playingIndex = -1;
    m_playingChapter.reset();
    m_openingIndex = -1;
    m_openingChapter.reset();
    m_unsavedPosition.reset();
}

QCoro::Task<void> AudioBookSession::playAudioBookChapter() {
    QPointer<AudioBookSession> self(this);
    app::AudioBookQueue& queue = m_queue;
    const int index = queue.index;
    if (index < 0 || index >= int(queue.chapters.size())) co_return;
    const VodEpisode chapter = queue.chapters[std::size_t(index)];
    // Only the request for the queue's index goes on after a wait.
    auto current = [&] { return self && !isClosed() && queue.index == index; };

    hasPrevious.setValue(index >= 1);
    const bool next = co_await app::advanceToNextChapter(queue, true);
    if (!current()) co_return;
    hasNext.setValue(next);
    currentIndex.setValue(index);

    // Flushes while the playing fields still name the old chapter; after leaveChapter() there
    // would be nothing to store the position under.
    co_await flushPosition();
    if (!current()) co_return;
    leaveChapter();
    try {
        co_await app::saveBookRecordPosition(queue);
    } catch (const std::exception& e) {
        // A failed save is only logged, so it does not keep the chapter from playing.
        base::logError(QStringLiteral("audio-book position: ") + QString::fromUtf8(e.what()));
    }
    if (!current()) co_return;
    // This copy keeps the player alive across the waits below.
    const std::shared_ptr<quenlo::player::PlayerFacade> facade = player();
    if (facade && facade->platformPlayer()) {
        try {
            co_await facade->pause();
        } catch (const std::exception& e) {
            base::logError(QStringLiteral("audio-book pause: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!current()) co_return;
    app::postAppEvent(queue.channel ? queue.channel() : nullptr,
                      AppEvent(AppEventName::BookAudioPostion, std::int64_t(index)));

    const runtime::BookItem* book = bookItemOf(queue);
    ValueMap reply;
    if (book && book->site)
        reply =
            co_await runtime::callSitePlay(services().call, book->site, chapter.flag, chapter.url);
    if (!current()) co_return;
    const QString address = reply.at(QStringLiteral("url")).textOr(QString());
    // Only network addresses: a site never makes the player open a file of this machine.
    if (!runtime::isNetworkPlayAddress(address) || !facade || !facade->platformPlayer()) co_return;

    quenlo::player::AudioChapterRequest request;
    request.bookKey = queue.book.siteKey + QStringLiteral("###") + queue.book.id;
    request.bookName = book ? book->name : QString();
    request.bookPicture = book ? book->pic : QString();
    request.chapterName = chapter.name;
    request.address = address;
    request.headers = runtime::playReplyHeaders(reply);
    const ValueMap noExtra;
    const ValueMap& extra = queue.record ? queue.record->extra : noExtra;
    request.startOffset = storedSeconds(extra.at(QStringLiteral("sp")));
    request.endOffset = storedSeconds(extra.at(QStringLiteral("ep")));
    // The saved position is looked up under this chapter's own key; without a position map the
    // request keeps its default.
    if (const Value& pc = extra.at(app::record_extra::kPositions); pc.isMap())
        request.savedPosition = storedSeconds(pc.toMap().at(app::chapterPositionKey(chapter)));

    // Set before the opening starts, because onDurationKnown can promote only a chapter already
    // noted here.
    m_openingIndex = index;
    m_openingChapter = chapter;
    if (SharedAudioPlayer* shared = services().sharedPlayer)
        shared->loadedItem = loadedKey(queue, index);
    // The opening runs on its own: the caller does not wait for the file.
    runAudioCommand(
        [](std::shared_ptr<quenlo::player::PlayerFacade> p, quenlo::player::AudioChapterRequest r,
           const quenlo::player::PlayerAppServices* texts) -> QCoro::Task<void> {
            // The player and the request are passed as parameters rather than captured: parameters
            // are kept in the coroutine's frame, while captures would die with the temporary
            // lambda.
            co_await quenlo::player::openAudioItem(*p, std::move(r), *texts);
        }(facade, std::move(request), services().playerServices),
        "open chapter");
}

void AudioBookSession::onDurationKnown() {
    // The new file reports: from now on its positions are the chapter's.
    if (m_openingIndex < 0) return;
    // The exchange empties the opening fields, so a further duration report for the same file
    // changes nothing.
    m_playingIndex = std::exchange(m_openingIndex, -1);
    m_playingChapter = std::exchange(m_openingChapter, std::nullopt);
}

void AudioBookSession::onPositionMs(std::int64_t ms) {
    if (!isShown() || m_playingIndex < 0) return;
    // Each report replaces the pending one. After a save at 5000 ms, a report at 5400 only waits,
    // and one at 6000 is written.
    m_unsavedPosition = ms;
    if (nowMs() - m_lastSaveMs >= 1000) runAudioCommand(flushPosition(), "chapter position");
}

void AudioBookSession::onPaused() {
    runAudioCommand(flushPosition(), "chapter position");
}

void AudioBookSession::onCompleted(int code) {
    // Only a natural end moves on; an error end (4) stops there.
    if (code == 0 && isShown())
        runAudioCommand(advanceAfterEnd(), "next chapter");
    else
        runAudioCommand(flushPosition(), "chapter position");
}

QCoro::Task<void> AudioBookSession::advanceAfterEnd() {
    co_await skipToNext();
}

QCoro::Task<void> AudioBookSession::flushPosition() {
    if (!m_unsavedPosition || !m_playingChapter || !m_queue.record) co_return;
    // Taken out before the save suspends, so a second flush meanwhile does not write the same
    // value again.
    const std::int64_t ms = *std::exchange(m_unsavedPosition, std::nullopt);
    m_lastSaveMs = nowMs();
    app::storeChapterPosition(m_queue.record->extra, *m_playingChapter,
                              Value(static_cast<long long>(ms)));
    co_await app::saveRecord(app::recordStoreForBookKind(m_queue.stores(), m_queue.kind),
                             m_queue.record);
}

QCoro::Task<void> AudioBookSession::beforeClose() {
    // close() awaits this before it drops the player subscriptions and pauses or disposes of the
    // player.
    co_await flushPosition();
}

QCoro::Task<bool> AudioBookSession::previousChapter(bool peek) {
    if (m_queue.index < 1) co_return false;
    if (!peek) {
        // Runs before the index moves, while the queue still points at the chapter being left.
        co_await app::saveChapterPosition(m_queue, 0);
        --m_queue.index;
    }
    co_return true;
}

QCoro::Task<void> AudioBookSession::skipToPrevious() {
    QPointer<AudioBookSession> self(this);
    // Writing the pending position first lets the zero that previousChapter stores come after it.
    co_await flushPosition();
    if (!self) co_return;
    const bool moved = co_await previousChapter(false);
    if (!self || !moved) co_return;
    leaveChapter();
    if (scrollTo) scrollTo(m_queue.index, true);
    co_await playAudioBookChapter();
}

QCoro::Task<void> AudioBookSession::skipToNext() {
    QPointer<AudioBookSession> self(this);
    co_await flushPosition();
    if (!self) co_return;
    const bool moved = co_await app::advanceToNextChapter(m_queue);
    // Without a next chapter the current one stays the playing one, and its positions go on being
    // stored.
    if (!self || !moved) co_return;
    leaveChapter();
    if (scrollTo) scrollTo(m_queue.index, true);
    co_await playAudioBookChapter();
}

QCoro::Task<void> AudioBookSession::chooseChapter(int index) {
    QPointer<AudioBookSession> self(this);
    // A bad index returns before anything is flushed or changed. The current row is accepted as
    // well and is resolved and opened anew.
    if (index < 0 || index >= int(m_queue.chapters.size())) co_return;
    co_await flushPosition();
    if (!self) co_return;
    m_queue.index = index;
    leaveChapter();
    if (scrollTo) scrollTo(index, true);
    co_await playAudioBookChapter();
}

}  // namespace quenlo::pages::audio

/*
 * Keeps the play queue of an audio book and writes its progress to the book's history record.
 * Filling copies the chosen group into the chapter list, reversed when sort is set, and notifies
 * the listeners; the save functions then work from the queue's record, flag and index. Moving on
 * clears the old chapter's saved position and raises the index, but storing the new chapter takes
 * a separate call of saveBookRecordPosition.
 */
#include "app/audio_book_queue.h"

#include "app/app_errors.h"

#include <algorithm>

namespace quenlo::app {

using base::Value;
using base::ValueMap;

const std::vector<VodEpisode>* AudioBookSource::group(const QString& name) const {
    for (const auto& [groupName, chapters] : groups)
        if (groupName == name) return &chapters;
    return nullptr;
}

void AudioBookQueue::notifyListeners() {
    // Iterates over a copy, so a listener may add another; that one is first called at the next
    // notification.
    const auto listeners = m_listeners;
    for (const auto& l : listeners) l();
}

void fillAudioBookQueue(AudioBookQueue& queue, BookType kind, HistoryRecordPtr record,
                        AudioBookSource book, const QString& flag, bool sort, int index) {
    const std::vector<VodEpisode>* group = book.group(flag);
    if (!group) throw StateError(QStringLiteral("The book has no group \"%1\"").arg(flag));
    // The group pointer leads into book, so the chapters are copied out before book is moved into
    // the queue.
    std::vector<VodEpisode> chapters = *group;
    if (sort) std::reverse(chapters.begin(), chapters.end());
    queue.active = true;
    queue.kind = kind;
    queue.record = std::move(record);
    queue.book = std::move(book);
    queue.flag = flag;
    queue.chapters = std::move(chapters);
    queue.sort = sort;
    queue.index = index;
    queue.notifyListeners();
}

void resetAudioBookState(AudioBookQueue& queue) {
    queue.active = false;
    queue.kind = BookType::Read;
    queue.record.reset();
    queue.book = {};
    queue.flag.clear();
    queue.chapters.clear();
    queue.sort = false;
    queue.index = -1;
    queue.channel = {};
}

QCoro::Task<void> saveBookRecordPosition(AudioBookQueue& queue) {
    if (!queue.record) throw StateError(QStringLiteral("The audio-book queue has no record"));
    if (queue.index < 0 || queue.index >= int(queue.chapters.size()))
        throw StateError(QStringLiteral("The audio-book queue has no current chapter"));
    ValueMap& extra = queue.record->extra;
    extra.insert(record_extra::kFlag, queue.flag);
    extra.insert(record_extra::kIndex, queue.index);
    extra.insert(record_extra::kSort, queue.sort);
    extra.insert(record_extra::kUrlName, queue.chapters[std::size_t(queue.index)].name);
    co_await saveRecord(recordStoreForBookKind(queue.stores(), queue.kind), queue.record);
}

QCoro::Task<void> saveChapterPosition(AudioBookQueue& queue, std::int64_t position) {
    if (queue.index == -1 || !queue.record) co_return;
    const std::vector<VodEpisode>* group = queue.book.group(queue.flag);
    if (!group || queue.index < 0 || queue.index >= int(group->size())) co_return;
    // Positions belong to the stored order, so a reversed index is turned back: with 5 chapters
    // and sort set, index 1 means stored index 3.
    const std::size_t at =
        queue.sort ? group->size() - 1 - std::size_t(queue.index) : std::size_t(queue.index);
    const VodEpisode& chapter = (*group)[at];

    storeChapterPosition(queue.record->extra, chapter, Value(static_cast<long long>(position)));
    co_await saveRecord(recordStoreForBookKind(queue.stores(), queue.kind), queue.record);
}

QCoro::Task<bool> advanceToNextChapter(AudioBookQueue& queue, bool onlyCheck) {
    // An empty list with index -1 compares -1 >= -1 and so ends here too.
    if (queue.index >= int(queue.chapters.size()) - 1) co_return false;
    if (!onlyCheck) {
        // Must come before the increment, since the position is stored for whichever chapter index
        // points at.
        co_await saveChapterPosition(queue, 0);
        ++queue.index;
    }
    co_return true;
}

void attachQueueChannel(AudioBookQueue& queue, const QString& siteKey, const QString& id,
                        EventChannelGetter channel) {
    if (queue.book.siteKey == siteKey && queue.book.id == id) queue.channel = std::move(channel);
}

}  // namespace quenlo::app

#pragma once

#include "app/app_enums.h"
#include "app/event_channel.h"
#include "app/record_store.h"
#include "app/value_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <utility>
#include <vector>

namespace quenlo::app {

// What the queue needs of the audio book being played: its identity and its play groups (name
// to chapters in stored order), plus the book item itself for the pages.
struct AudioBookSource {
    QString siteKey;
    QString id;
    std::vector<std::pair<QString, std::vector<VodEpisode>>> groups;
    std::any item;

    // The group of this name, or null.
    const std::vector<VodEpisode>* group(const QString& name) const;
};

// The chapter list of the audio book now playing and the position in it; its operations keep the
// book's read record up to date.
//
// Thread: the UI thread. One for the process, made by start-up with the record stores (not
// owned). Listeners run synchronously when the queue is filled.
class AudioBookQueue {
public:
    explicit AudioBookQueue(RecordStores& stores) : m_stores(stores) {}

    bool active = false;
    BookType kind = BookType::Read;
    HistoryRecordPtr record;
    AudioBookSource book;
    QString flag;                      // name of the group playing
    std::vector<VodEpisode> chapters;  // the group, reversed when sort
    bool sort = false;
    int index = -1;              // current chapter in `chapters`; -1 while none
    EventChannelGetter channel;  // the book page's channel

    RecordStores& stores() { return m_stores; }

    using Listener = std::function<void()>;
    void addListener(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void notifyListeners();

private:
    RecordStores& m_stores;
    std::vector<Listener> m_listeners;
};

// Fills the queue for a chosen chapter and notifies its listeners. Throws StateError when the
// book has no group named `flag`.
void fillAudioBookQueue(AudioBookQueue& queue, BookType kind, HistoryRecordPtr record,
                        AudioBookSource book, const QString& flag, bool sort, int index);

// Sets the queue back to no book (inactive, no record, chapters or channel); its listeners stay.
void resetAudioBookState(AudioBookQueue& queue);

// Writes flag, pIdx, sort and urlName of the current chapter into the record's extra and saves
// it in the store of the queue's kind. Fails with StateError when the queue has no record or no
// current chapter.
QCoro::Task<void> saveBookRecordPosition(AudioBookQueue& queue);

// Stores the position (ms) of the current chapter under extra "pc" ("<group>_<index in group>";
// 0 removes the entry, the "pc" map stays) and saves the record. Does nothing when there is no
// current chapter or it is outside its group.
QCoro::Task<void> saveChapterPosition(AudioBookQueue& queue, std::int64_t position);

// False at or past the last chapter. Otherwise true and, unless `onlyCheck`, clears the current
// chapter's position and moves to the next chapter.
QCoro::Task<bool> advanceToNextChapter(AudioBookQueue& queue, bool onlyCheck = false);

// Gives the queue the channel of a book page that shows the book now playing.
void attachQueueChannel(AudioBookQueue& queue, const QString& siteKey, const QString& id,
                        EventChannelGetter channel);

}  // namespace quenlo::app

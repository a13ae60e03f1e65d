#pragma once

#include "app/app_enums.h"
#include "app/records_database.h"
#include "app/value_records.h"
#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::app {

// The entries of a record's extra map that the detail pages, readers, audio pages and history
// pages share (stored as they are, so the names stay).
namespace record_extra {
inline const QString kFlag = QStringLiteral("flag");        // the chosen list
inline const QString kIndex = QStringLiteral("pIdx");       // the chosen item in it, as shown
inline const QString kWide = QStringLiteral("wide");        // the panel shows wide buttons
inline const QString kSort = QStringLiteral("sort");        // the list is shown reversed
inline const QString kUrlName = QStringLiteral("urlName");  // the chosen item's name
inline const QString kKeep = QStringLiteral("keep");        // a read record stays after its visit
inline const QString kPositions = QStringLiteral("pc");     // positions per item, by item key
}  // namespace record_extra

// One watched or read item: one per site and item in its table and in its store.
struct HistoryRecord {
    QString site;  // key of the site the item comes from
    QString vid;   // the item's id on that site
    QString name;
    QString pic;
    std::optional<QString> pict;  // second picture hint; none when absent or NULL
    std::int64_t time = 0;        // ms since the epoch of the last save; 0 when never saved
    base::ValueMap extra;         // position and display hints ("flag", "pIdx", "pc", ...)
    std::any item;     // the video or book item it was made from or joined to; not stored
    QString siteName;  // the site's name at the last save; not stored

    // Records are identified by site and vid only.
    bool operator==(const HistoryRecord& other) const {
        return site == other.site && vid == other.vid;
    }
};
// Records are shared: a page that found a record in a store holds the same object the store
// lists, changes it and saves it.
using HistoryRecordPtr = std::shared_ptr<HistoryRecord>;
// The video pages call their records watch records; they are the same records.
using WatchRecord = HistoryRecord;

std::size_t qHash(const HistoryRecord& record, std::size_t seed = 0);

// What a record needs of a video or book item.
struct RecordItemInfo {
    QString siteKey;
    QString id;
    QString name;
    QString pic;
    std::any item;
};

// A new record for an item: time 0, empty extra, the item attached.
HistoryRecordPtr recordForItem(const RecordItemInfo& item);
// Whether the record is the one of the item with this site key and id.
bool matchesItem(const HistoryRecord& record, const QString& siteKey, const QString& itemId);
// Whether the record was left without an item (its site is not in the current configuration).
inline bool recordHasNoItem(const HistoryRecord& record) {
    return !record.item.has_value();
}

// A record from a row of a record table; a cover that is a bundle file served by the loopback
// server is read in the bundle's own form (base::bundleFormOfAddress). Throws TypeError when
// `time` is not an integer and FormatError or TypeError when `extra` is not the text of a JSON
// object.
HistoryRecordPtr recordFromRow(const base::ValueMap& row);

// The site whose key equals the record's site, else the first site; null for an empty list.
template <class Site, class KeyOf>
const Site* siteForRecord(const std::vector<Site>& sites, const HistoryRecord& record,
                          KeyOf keyOf) {
    for (const Site& s : sites)
        if (keyOf(s) == record.site) return &s;
    return sites.empty() ? nullptr : &sites.front();
}

// The records of one content kind, most recent first, over its table (`vod_records`,
// `read_records` or `comic_records`), with the site-name map that saves read the site's name
// from.
//
// Thread: the UI thread, with the RecordsDatabase it is given (not owned; must outlive it).
// Listeners run synchronously inside notifyStoreChanged().
class RecordStore {
public:
    RecordStore(RecordsDatabase& database, QString table);

    const QString& tableName() const { return m_table; }
    RecordsDatabase& database() { return m_database; }
    // The records, most recent first (one per site and item). The list is rebuilt on the first
    // read after a change; the reference is valid until the next change.
    const std::vector<HistoryRecordPtr>& records() const;
    QHash<QString, QString>& siteNames() { return m_siteNames; }

    // The store's (first) record for an item, or null.
    HistoryRecordPtr findRecord(const QString& site, const QString& vid) const;
    // Replaces the list (a history loader's result, newest first).
    void replaceRecords(std::vector<HistoryRecordPtr> records);
    // Puts the record at the front: moved when it is in the list, else inserted.
    void moveToFront(const HistoryRecordPtr& record);
    // Removes every record of the item.
    void removeRecords(const QString& site, const QString& vid);
    void clearRecords();

    using Listener = std::function<void()>;
    int addListener(Listener listener);
    void removeListener(int id);
    void notifyStoreChanged();

private:
    using Key = std::pair<QString, QString>;
    struct Slot {
        HistoryRecordPtr record;
        std::uint64_t recency;  // larger is more recent
    };

    RecordsDatabase& m_database;
    QString m_table;
    // Saves only restamp a slot, so that a save costs the same however long the list is; the
    // ordered list is made from the slots when it is read.
    QHash<Key, Slot> m_slots;
    std::uint64_t m_lastRecency = 0;
    mutable std::vector<HistoryRecordPtr> m_ordered;  // valid unless m_orderStale
    mutable bool m_orderStale = false;
    QHash<QString, QString> m_siteNames;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
};

// Stamps the record with the time, moves it (or the store's record of the same site and vid,
// which keeps its own name and pictures and takes the given extra) to the front of the store,
// and updates its row or inserts one: the table decides, by site and vid, inside one
// transaction, so each item keeps one row even when the store was never loaded. A cover that is
// a bundle file served by the loopback server is kept in the bundle's own form. Then notifies.
// A database failure fails the task after the list has changed.
QCoro::Task<void> saveRecord(RecordStore& store, HistoryRecordPtr record);

// Removes the item's records from the list and its rows from the table, then notifies.
QCoro::Task<void> deleteStoreRecord(RecordStore& store, QString site, QString vid);
// Empties the list and the table, then notifies.
QCoro::Task<void> clearStoreRecords(RecordStore& store);

// The key of an episode's or chapter's position in extra "pc": its list name, "_" and its index
// in the stored list (whatever the order shown).
QString chapterPositionKey(const VodEpisode& chapter);
// Stores the position under the chapter's key in extra "pc", making the map when it is missing
// or not a map; a zero position (integer 0 or real 0.0) removes the key and leaves the map.
void storeChapterPosition(base::ValueMap& extra, const VodEpisode& chapter,
                          const base::Value& position);

// The whole table, newest first (order "time desc"), as records. A row that does not make a
// record (a malformed `extra`, say) is skipped and logged; it fails nothing else.
QCoro::Task<std::vector<HistoryRecordPtr>> loadHistoryRecords(RecordsDatabase& database,
                                                              QString table);
// Synchronous form of loadHistoryRecords.
std::vector<HistoryRecordPtr> loadHistoryRecordsNow(RecordsDatabase& database,
                                                    const QString& table);

// The three stores of the process, made by start-up and handed to the pages.
struct RecordStores {
    explicit RecordStores(RecordsDatabase& database);
    RecordStore video;  // vod_records
    RecordStore read;   // read_records: novels and audio books
    RecordStore comic;  // comic_records
};
// The read store for BookType::Read, the comic store for any other kind.
RecordStore& recordStoreForBookKind(RecordStores& stores, BookType kind);

}  // namespace quenlo::app

/*
 * Turns rows of a history table into shared record objects, keeps them in a store per table, and
 * writes changes back. loadHistoryRecordsNow reads a table through recordFromRow, and its
 * newest-first result is what replaceRecords expects. The store keeps slots keyed by site and vid,
 * and a save only gives a slot a higher recency number; the ordered list is rebuilt when records()
 * next runs. The save, delete and clear functions change the store first, then the table, and
 * notify listeners last, so a database error leaves the list changed and the listeners uncalled.
 */
#include "app/record_store.h"

#include "app/app_errors.h"
#include "app/value_records.h"
#include "base/app_log.h"
#include "base/json.h"
#include "base/special_addresses.h"

#include <QDateTime>

#include <algorithm>

namespace quenlo::app {

using base::Value;
using base::ValueMap;

namespace {

// These texts are both the keys of row maps and the column names placed in statements, so they
// must match the columns of the record tables in the schema.
const QString kSite = QStringLiteral("site");
const QString kVid = QStringLiteral("vid");
const QString kName = QStringLiteral("name");
const QString kPic = QStringLiteral("pic");
const QString kPict = QStringLiteral("pict");
const QString kTime = QStringLiteral("time");
const QString kExtra = QStringLiteral("extra");
const QString kId = QStringLiteral("id");

// A none value becomes an empty text, and a value that is neither text nor none becomes its JSON
// text, so an integer id 12 reads as "12".
QString textForm(const Value& v) {
    if (v.isText()) return v.toText();
    if (v.isNone()) return QString();
    return base::toJsonText(v);
}

// The extra map's JSON text, without copying the map into a Value.
QString extraJson(HistoryRecord& r) {
    // The map is moved out for the conversion and moved back, which is why the record can't be
    // const here and has an empty extra in between.
    Value holder(std::move(r.extra));
    QString text = base::toJsonText(holder);
    r.extra = std::move(holder.toMap());
    return text;
}

ValueMap rowOf(HistoryRecord& r) {
    // An absent pict becomes a none value, which the insert and update statements write as NULL.
    // There is no id entry, so an update leaves the row's id alone and an insert lets SQLite
    // choose one.
    return ValueMap{{kSite, r.site},
                    {kVid, r.vid},
                    {kName, r.name},
                    {kPic, r.pic},
                    {kPict, r.pict ? Value(*r.pict) : Value()},
                    {kTime, Value(static_cast<long long>(r.time))},
                    {kExtra, extraJson(r)}};
}

std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

// Must use the same fields as HistoryRecord's operator==, so that equal records hash alike. The
// seed is ignored.
std::size_t qHash(const HistoryRecord& record, std::size_t) {
    return identityHash(record.vid, record.site);
}

HistoryRecordPtr recordForItem(const RecordItemInfo& item) {
    auto record = std::make_shared<HistoryRecord>();
    record->site = item.siteKey;
    record->vid = item.id;
    record->name = item.name;
    record->pic = item.pic;
    record->item = item.item;
    return record;
}

bool matchesItem(const HistoryRecord& record, const QString& siteKey, const QString& itemId) {
    return record.site == siteKey && record.vid == itemId;
}

HistoryRecordPtr recordFromRow(const ValueMap& row) {
    auto record = std::make_shared<HistoryRecord>();
    record->site = textForm(row.at(kSite));
    record->vid = textForm(row.at(kVid));
    record->name = textForm(row.at(kName));
    // A cover of a bundle file stored by an earlier run names that run's loopback port: it is
    // read in the bundle's own form (the row stays as it is), and shown at the port of now.
    record->pic = base::bundleFormOfAddress(textForm(row.at(kPic)));
    // Looked up with find because the column may be absent from the row; absent and NULL both
    // leave pict unset, while an empty text is kept as a set value.
    if (const Value* pict = row.find(kPict); pict && !pict->isNone())
        record->pict = textForm(*pict);
    const Value& time = row.at(kTime);
    if (!time.isInt()) throw TypeError(QStringLiteral("record time is not an integer"));
    record->time = time.toInt();
    const Value& extra = row.at(kExtra);
    // A NULL extra leaves the map empty. Text that parses but isn't an object, such as "[1]", is
    // refused below just as broken JSON is.
    if (!extra.isNone()) {
        Value parsed;
        try {
            parsed = base::parseJson(textForm(extra));
        } catch (const base::JsonParseError& e) {
            throw FormatError(QStringLiteral("record extra is not JSON: ") +
                              QString::fromUtf8(e.what()));
        }
        if (!parsed.isMap()) throw TypeError(QStringLiteral("record extra is not an object"));
        record->extra = std::move(parsed.toMap());
    }
    return record;
}

RecordStore::RecordStore(RecordsDatabase& database, QString table)
    : m_database(database), m_table(std::move(table)) {}

HistoryRecordPtr RecordStore::findRecord(const QString& site, const QString& vid) const {
    // Gives the shared object itself, so a change made through the result shows in the store at
    // once, before any save.
    const auto it = m_slots.constFind(Key(site, vid));
    return it == m_slots.cend() ? nullptr : it->record;
}

const std::vector<HistoryRecordPtr>& RecordStore::records() const {
    // Sorts pointers to the slots rather than copies, which works because the hash isn't modified
    // until the new list is filled. Recency numbers are unique among slots, so the order has no
    // ties.
    if (m_orderStale) {
        std::vector<const Slot*> byRecency;
        byRecency.reserve(std::size_t(m_slots.size()));
        for (const Slot& slot : m_slots) byRecency.push_back(&slot);
        std::sort(byRecency.begin(), byRecency.end(),
                  [](const Slot* a, const Slot* b) { return a->recency > b->recency; });
        m_ordered.clear();
        m_ordered.reserve(byRecency.size());
        for (const Slot* slot : byRecency) m_ordered.push_back(slot->record);
        m_orderStale = false;
    }
    return m_ordered;
}

void RecordStore::replaceRecords(std::vector<HistoryRecordPtr> records) {
    m_slots.clear();
    m_slots.reserve(qsizetype(records.size()));
    // Numbers run down from the list's size: three records get 3, 2 and 1, and the next
    // moveToFront gives 4. A skipped duplicate still uses up its number, which leaves a gap but
    // keeps the order.
    m_lastRecency = records.size();
    std::uint64_t recency = m_lastRecency;
    // The first record of an item (the most recent) is the one kept.
    for (const HistoryRecordPtr& r : records) {
        const Key key(r->site, r->vid);
        if (!m_slots.contains(key)) m_slots.insert(key, Slot{r, recency});
        --recency;
    }
    m_orderStale = true;
}

void RecordStore::moveToFront(const HistoryRecordPtr& record) {
    // Inserting under an existing key replaces the slot, so the object passed in becomes the one
    // the store lists, even if another object stood there.
    m_slots.insert(Key(record->site, record->vid), Slot{record, ++m_lastRecency});
    m_orderStale = true;
}

void RecordStore::removeRecords(const QString& site, const QString& vid) {
    if (m_slots.remove(Key(site, vid))) m_orderStale = true;
}

void RecordStore::clearRecords() {
    m_slots.clear();
    m_ordered.clear();
    // The empty list is already the right one for no slots, so no rebuild is needed. The recency
    // counter keeps its value, and later records simply continue from it.
    m_orderStale = false;
}

int RecordStore::addListener(Listener listener) {
    // Ids only count up, so a removed listener's id isn't handed out again and a late
    // removeListener with it finds nothing.
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void RecordStore::removeListener(int id) {
    std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

void RecordStore::notifyStoreChanged() {
    // Works on a copy so that a listener may add or remove listeners while it runs. One removed
    // during the round is still called in that round, and one added waits for the next.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners) listener();
}

QString chapterPositionKey(const VodEpisode& chapter) {
    // For example, flag "HD" and index 3 give "HD_3". These keys are stored in the table, so
    // another format would lose the positions already saved.
    return chapter.flag + QLatin1Char('_') + QString::number(chapter.index);
}

void storeChapterPosition(ValueMap& extra, const VodEpisode& chapter, const Value& position) {
    const QString& pcKey = record_extra::kPositions;
    Value* pc = extra.find(pcKey);
    if (!pc || !pc->isMap()) {
        // Replaces whatever non-map value stood there, then looks the entry up again to get a
        // pointer to the new map.
        extra.insert(pcKey, ValueMap{});
        pc = extra.find(pcKey);
    }
    const QString key = chapterPositionKey(chapter);
    if (position.numberOr(0.0) != 0.0)
        pc->toMap().insert(key, position);
    else
        pc->toMap().remove(key);
}

QCoro::Task<void> saveRecord(RecordStore& store, HistoryRecordPtr record) {
    Q_ASSERT(record);
    // When the store already lists another object for this item, that object is the one stamped
    // and written, so pages that share it see the new extra.
    HistoryRecordPtr target = store.findRecord(record->site, record->vid);
    if (!target) target = record;
    target->time = nowMs();
    if (target != record) target->extra = record->extra;
    // A bundle file's cover is kept in the form that stays valid when the loopback server is
    // bound to another port.
    target->pic = base::bundleFormOfAddress(target->pic);
    // Gives an empty name when the map has no entry for the site.
    target->siteName = store.siteNames().value(target->site);

    store.moveToFront(target);

    // The store's record now holds the latest: when the write fails (a full disk, a read-only
    // file) the next save of the item writes it all again.
    RecordsDatabase& db = store.database();
    const ValueMap where{{kSite, target->site}, {kVid, target->vid}};
    const ValueMap row = rowOf(*target);
    try {
        auto transaction = db.transaction();
        // The index on site and vid isn't unique, so the insert alone wouldn't replace an older
        // row of the item; this lookup chooses between update and insert.
        if (!db.queryTableNow(store.tableName(), {kId}, where).empty())
            db.updateRowsNow(store.tableName(), row, where);
        else
            db.insertRowNow(store.tableName(), row);
        transaction->commit();
    } catch (const DatabaseError& e) {
        db.reportSaveFailure(
            QStringLiteral("%1 record %2/%3").arg(store.tableName(), target->site, target->vid), e);
        // Passes the failure on to whoever awaits the save, and skips the notification below.
        throw;
    }

    store.notifyStoreChanged();
    co_return;
}

QCoro::Task<void> deleteStoreRecord(RecordStore& store, QString site, QString vid) {
    store.removeRecords(site, vid);
    store.database().deleteRowsNow(store.tableName(), ValueMap{{kSite, site}, {kVid, vid}});
    store.notifyStoreChanged();
    co_return;
}

QCoro::Task<void> clearStoreRecords(RecordStore& store) {
    store.clearRecords();
    store.database().deleteAllRowsNow(store.tableName());
    store.notifyStoreChanged();
    co_return;
}

std::vector<HistoryRecordPtr> loadHistoryRecordsNow(RecordsDatabase& database,
                                                    const QString& table) {
    std::vector<HistoryRecordPtr> records;
    database.queryTableEachNow(
        table, {}, {}, QStringLiteral("time desc"), [&](const ValueMap& row) {
            // Caught per row, inside the visitor, so that an exception from one row doesn't end
            // the query and lose the rows after it.
            try {
                records.push_back(recordFromRow(row));
            } catch (const std::exception& e) {
                base::logError(QStringLiteral("%1: skipped row %2: %3")
                                   .arg(table, textForm(row.at(kId)), QString::fromUtf8(e.what())));
            }
        });
    return records;
}

QCoro::Task<std::vector<HistoryRecordPtr>> loadHistoryRecords(RecordsDatabase& database,
                                                              QString table) {
    co_return loadHistoryRecordsNow(database, table);
}

// The three stores share one database and so one connection, but each has its own list, listeners
// and site names.
RecordStores::RecordStores(RecordsDatabase& database)
    : video(database, QString::fromLatin1(kVodRecordsTable)),
      read(database, QString::fromLatin1(kReadRecordsTable)),
      comic(database, QString::fromLatin1(kComicRecordsTable)) {}

RecordStore& recordStoreForBookKind(RecordStores& stores, BookType kind) {
    return kind == BookType::Read ? stores.read : stores.comic;
}

}  // namespace quenlo::app

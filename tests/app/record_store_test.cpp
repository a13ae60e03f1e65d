/*
 * Exercises the history stores against a real SQLite file, comparing the list in memory with the
 * rows in the table after each step. A save changes the list, tells the listeners and writes the
 * row, and the fixture watches all three through the store, a counter and the statement trace. The
 * audio book tests build on the same fixture and follow chapter positions from a queue into the
 * record's extra map and the read table. The last test makes writes fail and checks what the
 * store, the file and the user notice each hold.
 */
#include "app/record_store.h"

#include "app/audio_book_queue.h"
#include "app_test_support.h"
#include "base/app_log.h"
#include "base/errors.h"
#include "support/failing_vfs.h"

#include <QSet>

#include <gmock/gmock.h>

#include <functional>
#include <optional>

namespace quenlo::app::test {
namespace {

using base::Value;
using base::ValueMap;

// Name and picture are derived from the vid, so "a" gets "name a". Tests rely on this to tell a
// stored record from a renamed copy.
HistoryRecordPtr makeRecord(const QString& site, const QString& vid) {
    return recordForItem({site, vid, "name " + vid, "pic " + vid, {}});
}

class RecordStoreTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Set after the base class has opened the database, so the statements of the opening are
        // not counted among those the tests look at.
        db.setStatementTrace([this](const QString& sql) { m_sent << sql; });
        store.addListener([this] { ++m_notified; });
    }
    QStringList order() const {
        QStringList out;
        for (const auto& r : store.records()) out << r->vid;
        return out;
    }
    // Sorted by id, the rows keep the order of their insertion, whatever the order of the list in
    // memory.
    SqlRows rows() { return db.queryTableNow("vod_records", {}, {}, "id"); }
    // Counts the statements that begin with the text; each match adds a true, which is 1.
    int sentLike(const QString& start) const {
        int n = 0;
        for (const QString& s : m_sent) n += s.startsWith(start);
        return n;
    }

    // The declaration order matters: the stores take the database opened by the base fixture, and
    // the reference below binds to a member of them, so it must come after.
    RecordStores stores{db};
    RecordStore& store = stores.video;
    QStringList m_sent;
    int m_notified = 0;
};

TEST_F(RecordStoreTest, SaveInsertsNewRecordsAtTheFrontAndMovesSavedOnes) {
    // Each save puts its record in front, so saving a, b, c leaves c, b, a. Each one sends one
    // INSERT and notifies once.
    for (const char* vid : {"a", "b", "c"}) runTask(saveRecord(store, makeRecord("s", vid)));
    EXPECT_EQ(order(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(sentLike("INSERT"), 3);
    EXPECT_EQ(m_notified, 3);

    // A new copy of "a" with other card texts: the stored record moves, keeps its own name and
    // takes the given extra.
    auto again = makeRecord("s", "a");
    again->name = "renamed";
    again->extra.insert("pIdx", 4);
    // The saved copy has no site name of its own; the store supplies it from this map, as the
    // check on the front record shows.
    store.siteNames().insert("s", "Site S");
    runTask(saveRecord(store, again));
    EXPECT_EQ(order(), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(store.records().front()->name, "name a");
    EXPECT_EQ(store.records().front()->siteName, "Site S");
    // The whole statement is matched, since the unset pict must appear as a literal NULL and the
    // row must be chosen by both site and vid.
    EXPECT_EQ(sentLike("UPDATE OR REPLACE vod_records SET site = ?, vid = ?, name = ?, pic = ?, "
                       "pict = NULL, time = ?, extra = ? WHERE site = ? and vid = ?"),
              1);
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    // "a" was inserted first and is still first by id, so the move to the front of the list did
    // not give it a new row.
    EXPECT_EQ(r[0].at("vid"), Value("a"));
    EXPECT_EQ(r[0].at("extra"), Value(R"({"pIdx":4})"));
    EXPECT_GT(r[0].at("time").toInt(), 0);
}

TEST_F(RecordStoreTest, SaveUpdatesTheStoredRowWhenTheStoreWasNeverLoaded) {
    runTask(saveRecord(store, makeRecord("s", "a")));
    // The list of the new stores is empty though the table has the row. A save that trusted the
    // list alone would insert again; it must update the row, and here the given name is the one
    // written.
    RecordStores fresh(db);  // another run of the app: nothing loaded yet
    auto record = makeRecord("s", "a");
    record->name = "new name";
    runTask(saveRecord(fresh.video, record));
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at("name"), Value("new name"));
}

TEST_F(RecordStoreTest, LoadsNewestFirstAndSkipsRowsThatAreNotRecords) {
    // Two rows can be read. The other three each break one rule: extra must be valid JSON, it must
    // be a JSON object, and time must be a number.
    const struct {
        const char* vid;
        Value time;
        Value extra;
        Value pict;
    } kRows[] = {
        {"old", 10, "{\"flag\":\"f\"}", "p2"},  {"new", 30, Value(), Value()},
        {"bad-json", 20, "{not json", Value()}, {"not-object", 25, "[1]", Value()},
        {"text-time", "later", "{}", Value()},
    };
    for (const auto& row : kRows)
        db.insertRowNow("vod_records", {{"site", "s"},
                                        {"vid", row.vid},
                                        {"name", "n"},
                                        {"pic", "p"},
                                        {"pict", row.pict},
                                        {"time", row.time},
                                        {"extra", row.extra}});
    base::LogCapture log(base::LogLevel::Error);
    const auto records = runTask(loadHistoryRecords(db, "vod_records"));
    ASSERT_EQ(records.size(), 2u);
    // Time decides the order, so 30 comes before 10 although "old" was inserted first. NULL in
    // pict gives an unset value and NULL in extra an empty map; neither is a reason to skip the
    // row.
    EXPECT_EQ(records[0]->vid, "new");
    EXPECT_FALSE(records[0]->pict.has_value());
    EXPECT_TRUE(records[0]->extra.empty());
    EXPECT_EQ(records[1]->vid, "old");
    EXPECT_EQ(records[1]->pict, QString("p2"));
    EXPECT_EQ(records[1]->extra.at("flag"), Value("f"));
    // One error for each skipped row; a bad row does not stop the load.
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 3);

    // A row read without the pict column leaves it unset.
    const auto partial = db.queryTableNow(
        "vod_records", {"site", "vid", "name", "pic", "time", "extra"}, {{"vid", "old"}});
    EXPECT_FALSE(recordFromRow(partial.at(0))->pict.has_value());
}

// A cover served by the loopback server from the bundle names the port of one run: it is kept in
// the bundle's own form, and a row stored by an earlier run reads in that form while the row
// stays as it was.
TEST_F(RecordStoreTest, BundleFileCoversAreKeptWithoutTheLoopbackPort) {
    auto record = makeRecord("s", "a");
    record->pic = "http://127.0.0.1:41234/assets/media/cover_1.jpg";
    runTask(saveRecord(store, record));
    EXPECT_EQ(store.records().front()->pic, "assets://media/cover_1.jpg");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].at("pic"), Value("assets://media/cover_1.jpg"));

    const QString earlier = "http://127.0.0.1:39999/assets/media/cover_2.jpg";
    db.insertRowNow("vod_records", {{"site", "s"},
                                    {"vid", "old"},
                                    {"name", "n"},
                                    {"pic", earlier},
                                    {"time", 1},
                                    {"extra", "{}"}});
    db.insertRowNow("vod_records", {{"site", "s"},
                                    {"vid", "web"},
                                    {"name", "n"},
                                    {"pic", "https://img/p.jpg"},
                                    {"time", 2},
                                    {"extra", "{}"}});
    const auto records = runTask(loadHistoryRecords(db, "vod_records"));
    ASSERT_EQ(records.size(), 3u);
    // The record saved through the store has the newest time and comes first, then the rows with
    // times 2 and 1. An ordinary web address passes through unchanged.
    EXPECT_EQ(records[1]->pic, "https://img/p.jpg");
    EXPECT_EQ(records[2]->pic, "assets://media/cover_2.jpg");
    EXPECT_EQ(db.queryTableNow("vod_records", {"pic"}, {{"vid", "old"}}).at(0).at("pic"),
              Value(earlier));
}

TEST_F(RecordStoreTest, DeleteAndClearChangeListAndTable) {
    for (const char* vid : {"a", "b"}) runTask(saveRecord(store, makeRecord("s", vid)));
    // Shares its vid with a record of site "s". The delete below must compare both parts, or this
    // record would go too.
    runTask(saveRecord(store, makeRecord("t", "a")));
    runTask(deleteStoreRecord(store, "s", "a"));
    EXPECT_EQ(order(), (QStringList{"a", "b"}));
    EXPECT_EQ(store.records().front()->site, "t");
    EXPECT_EQ(rows().size(), 2u);
    // Reset so that the count below belongs to the clear alone: one notification for the whole
    // list, not one per record.
    m_notified = 0;
    runTask(clearStoreRecords(store));
    EXPECT_TRUE(store.records().empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(m_notified, 1);
    // The addresses are compared, because the function must return the store itself and not a copy
    // of it.
    EXPECT_EQ(&recordStoreForBookKind(stores, BookType::Read), &stores.read);
    EXPECT_EQ(&recordStoreForBookKind(stores, BookType::Comic), &stores.comic);
}

TEST_F(RecordStoreTest, ALoadedListKeepsItsOrderAndOneRecordPerItem) {
    // The second "c" is dropped and the first keeps its place. The order is taken as given, not
    // sorted by time.
    store.replaceRecords(
        {makeRecord("s", "c"), makeRecord("s", "b"), makeRecord("s", "c"), makeRecord("s", "a")});
    EXPECT_EQ(order(), (QStringList{"c", "b", "a"}));
    // Saving a record that is already in the list moves it: c, b, a becomes a, c, b, and the new
    // record then goes in front.
    runTask(saveRecord(store, store.findRecord("s", "a")));
    runTask(saveRecord(store, makeRecord("s", "new")));
    EXPECT_EQ(order(), (QStringList{"new", "a", "c", "b"}));
    EXPECT_EQ(rows().size(), 2u);  // the loaded records were not in this table: both inserted
}

TEST(HistoryRecordIdentity, EqualBySiteAndVidOnly) {
    HistoryRecord a{"s", "v", "n1", "p1", {}, 1, {}, {}, {}};
    HistoryRecord b{"s", "v", "n2", "p2", QString("x"), 2, ValueMap{{"k", 1}}, {}, {}};
    HistoryRecord c{"bc", "a", "n", "p", {}, 0, {}, {}, {}};
    HistoryRecord d{"c", "ab", "n", "p", {}, 0, {}, {}, {}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(c == d);
    EXPECT_EQ(qHash(c), qHash(d));  // "a"+"bc" and "ab"+"c" share a hash, not an identity
    EXPECT_TRUE(matchesItem(a, "s", "v"));
    EXPECT_FALSE(matchesItem(a, "v", "s"));
    // a and b fall together as equal, while c and d stay apart despite their equal hash, which
    // leaves three.
    QSet<HistoryRecord> set{a, b, c, d};
    EXPECT_EQ(set.size(), 3);
}

// An audio book with one group of three chapters, chosen at chapter 1 in stored order.
class AudioBookQueueTest : public RecordStoreTest {
protected:
    // The base setup must run first, since it opens the database that later saves go to. Index 1
    // with the reversed flag off means stored chapter "c1".
    void SetUp() override {
        RecordStoreTest::SetUp();
        AudioBookSource book{"s", "book", {}, {}};
        book.groups.push_back(
            {"g", {{"g", 0, "c0", "u0"}, {"g", 1, "c1", "u1"}, {"g", 2, "c2", "u2"}}});
        record = makeRecord("s", "book");
        fillAudioBookQueue(queue, BookType::Read, record, book, "g", false, 1);
    }
    SqlRows readRows() { return db.queryTableNow("read_records"); }
    AudioBookQueue queue{stores};
    HistoryRecordPtr record;
};

TEST_F(AudioBookQueueTest, ChapterPositionsAreKeptPerChapterInTheReadStore) {
    runTask(saveChapterPosition(queue, 1500));
    // The key joins the group and the stored chapter index, so group "g" at chapter 1 gives "g_1".
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{{"g_1", 1500}}));
    ASSERT_EQ(readRows().size(), 1u);
    EXPECT_EQ(readRows()[0].at("extra"), Value(R"({"pc":{"g_1":1500}})"));
    // A position of 0 removes the chapter's entry instead of storing a zero; the map stays, now
    // empty.
    runTask(saveChapterPosition(queue, 0));
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{}));

    // Reversed lists count the index from the end: displayed 0 is stored chapter 2.
    fillAudioBookQueue(queue, BookType::Read, record, queue.book, "g", true, 0);
    runTask(saveChapterPosition(queue, 7));
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{{"g_2", 7}}));
    runTask(saveBookRecordPosition(queue));
    EXPECT_EQ(record->extra.at("urlName"), Value("c2"));
    // pIdx keeps the displayed index 0 while the position key uses the stored index 2, so pIdx can
    // be understood only together with the sort flag.
    EXPECT_EQ(record->extra.at("pIdx"), Value(0));
    EXPECT_EQ(record->extra.at("sort"), Value(true));
    EXPECT_EQ(readRows().size(), 1u);

    // With no chapter chosen the save must leave the positions alone; the 7 stored for "g_2" stays
    // and the 9 goes nowhere.
    queue.index = -1;
    runTask(saveChapterPosition(queue, 9));
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{{"g_2", 7}}));
}

TEST_F(AudioBookQueueTest, AdvancesUntilTheLastChapter) {
    runTask(saveChapterPosition(queue, 300));
    // With true the call only answers that there is a next chapter: the index stays 1 and the
    // position 300 is kept.
    EXPECT_TRUE(runTask(advanceToNextChapter(queue, true)));
    EXPECT_EQ(queue.index, 1);
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{{"g_1", 300}}));
    // Without the flag the queue moves from 1 to 2 and the entry of the chapter it leaves is
    // removed. At 2, the last of three, the next call returns false and changes nothing.
    EXPECT_TRUE(runTask(advanceToNextChapter(queue)));
    EXPECT_EQ(queue.index, 2);
    EXPECT_EQ(record->extra.at("pc"), Value(ValueMap{}));
    EXPECT_FALSE(runTask(advanceToNextChapter(queue)));
    EXPECT_EQ(queue.index, 2);

    EventChannel channel;
    // The queue plays item "book", so a request for another vid must not attach; the channel
    // function stays empty until site and vid both match.
    attachQueueChannel(queue, "s", "other", [&] { return &channel; });
    EXPECT_FALSE(queue.channel);
    attachQueueChannel(queue, "s", "book", [&] { return &channel; });
    EXPECT_EQ(queue.channel(), &channel);
    AudioBookSource empty;
    EXPECT_THAT(
        [&] { fillAudioBookQueue(queue, BookType::Read, record, empty, "g", false, 0); },
        testing::ThrowsMessage<base::StateError>(testing::StrEq("The book has no group \"g\"")));
}

}  // namespace
}  // namespace quenlo::app::test

namespace quenlo::app::test {
namespace {

// A full disk, then a read-only file: each save fails with SQLite's error and keeps the record's
// latest state in the store; the user is told once in the run; the first save once the file takes
// writes again stores the latest position.
TEST_F(RecordStoreTest, ASaveThatFailsIsToldOnceAndTheNextGoodSaveStoresTheLatest) {
    QStringList told;
    db.setSaveFailureNotice([&](const QString& reason) { told << reason; });
    HistoryRecordPtr record = makeRecord("s", "v");
    // The same record object is changed and saved each time, with the position set before the
    // write. That is why the store can hold a newer position than the file after a failure.
    auto savePosition = [&](std::int64_t ms) {
        record->extra[record_extra::kPositions] = ValueMap{{"hd_0", ms}};
        runTask(saveRecord(store, record));
    };
    // Reads the table and not the store, so it shows what reached the file. It gives -1 when there
    // is not exactly one row, which also catches a duplicate.
    auto storedPosition = [&] {
        const SqlRows r = rows();
        if (r.size() != 1) return std::int64_t(-1);
        return recordFromRow(r.front())
            ->extra.at(record_extra::kPositions)
            .toMap()
            .at("hd_0")
            .intOr(-1);
    };
    savePosition(10100);
    ASSERT_EQ(storedPosition(), 10100);

    struct Fault {
        const char* name;
        std::function<void()> set, clear;
        const char* message;
    };
    // The fault lasts as long as the optional holds a value: emplace starts it and reset ends it,
    // so it can span several saves.
    std::optional<quenlo::test::ScopedDiskFault> disk;
    const Fault kFaults[] = {
        {"full disk", [&] { disk.emplace(quenlo::test::DiskFault::Full); }, [&] { disk.reset(); },
         "database or disk is full"},
        {"read-only", [&] { db.connection().execute("PRAGMA query_only = 1"); },
         [&] { db.connection().execute("PRAGMA query_only = 0"); },
         "attempt to write a readonly database"},
    };
    std::int64_t position = 10100;
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        fault.set();
        for (int n = 0; n < 2; ++n) {
            // Each round fails twice, at 25100 and 40100, while the file stays at 10100. The
            // second failure shows that the first left neither a partial write nor a blocked
            // store.
            position += 15000;
            const QString failure = failureOf([&] { savePosition(position); });
            EXPECT_TRUE(failure.contains(QLatin1String(fault.message))) << failure.toStdString();
        }
        fault.clear();
        EXPECT_EQ(storedPosition(), 10100) << "a failed save reached the file";
        // The store holds the latest; the next save writes it.
        EXPECT_EQ(store.findRecord("s", "v")->extra.at(record_extra::kPositions).toMap().at("hd_0"),
                  Value(position));
        // One more than the last failed position, so 40101 in the file can come only from this
        // save and not from a late write of the failed one.
        savePosition(position + 1);
        EXPECT_EQ(storedPosition(), position + 1);
        // Back to the position before the fault for the next round.
        savePosition(10100);
        position = 10100;
    }
    // Four saves failed over both rounds but there is one notice. It carries the reason of the
    // first failure, so the read-only round adds nothing.
    ASSERT_EQ(told.size(), 1) << "the user is told once per run";
    EXPECT_TRUE(told[0].contains("database or disk is full")) << told[0].toStdString();
}

}  // namespace
}  // namespace quenlo::app::test

/*
 * Covers opening the records database and the statements it sends, working on real files in an
 * isolated home or a temporary folder. The opening tests check where the file lands, which tables
 * and indexes exist afterwards and what happens when the folder or part of the schema is missing.
 * The statement tests share a fixture that records each SQL text, so a check can compare both the
 * exact statement and the rows it leaves. The later ones cover stored values, nested queries and
 * refused requests.
 */
#include "app/records_database.h"

#include "app/app_paths.h"
#include "app_test_support.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace quenlo::app::test {
namespace {

using base::Value;
using base::ValueMap;

// Gives each object as "type:name", sorted by type and then name, so indexes come before tables
// and the expected lists must be written in that order. SQLite's internal objects are left out.
QStringList schemaObjects(RecordsDatabase& db) {
    QStringList names;
    for (const auto& row : db.connection().run(
             QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                            "ORDER BY type, name")))
        names << row.at("type").toText() + QLatin1Char(':') + row.at("name").toText();
    return names;
}

TEST(RecordsDatabaseOpen, CreatesTheSchemaOnceInOneTransactionAtTheDocumentsPath) {
    // Declared before the database, because the trace function writes to it for as long as the
    // database lives.
    QStringList sent;
    {
        RecordsDatabase db;
        // The trace must be in place before the opening, or the schema statements would not be
        // recorded.
        db.setStatementTrace([&](const QString& sql) { sent << sql; });
        runTask(db.openRecordsDatabase());
        EXPECT_EQ(
            recordsDatabasePath(),
            quenlo::test::isolatedHome() + QStringLiteral("/Documents/.quenlo/open_app_db_v9.db"));
        EXPECT_TRUE(QFileInfo::exists(recordsDatabasePath()));
        EXPECT_EQ(schemaObjects(db),
                  (QStringList{"index:idx_app_pref", "index:idx_comic_records",
                               "index:idx_js_storage", "index:idx_read_records",
                               "index:idx_vod_records", "table:app_pref", "table:comic_records",
                               "table:js_storage", "table:read_records", "table:vod_records"}));
        EXPECT_EQ(db.connection().pragmaInt("user_version"), 1);
        // This row lets the second opening prove that it found the same file and left its contents
        // alone.
        runTask(db.insertRow("app_pref", {{"k", "kept"}, {"v", "0:x"}}));
    }
    // The ten statements sit between one begin and its commit.
    const qsizetype begin = sent.indexOf(QStringLiteral("SAVEPOINT quenlo_tx0"));
    // A missing begin gives -1, and the slices below would then compare the wrong statements;
    // stopping here prints what was sent instead.
    ASSERT_GE(begin, 0) << sent.join('\n').toStdString();
    // The schema fills the ten places after the begin, and the version and the release take the
    // next two. Setting the version inside the same transaction means it cannot be stored without
    // its tables.
    EXPECT_EQ(sent.mid(begin + 1, 10), recordsSchemaStatements());
    EXPECT_EQ(sent.mid(begin + 11, 2),
              (QStringList{"PRAGMA user_version = 1", "RELEASE quenlo_tx0"}));

    sent.clear();
    RecordsDatabase again;
    again.setStatementTrace([&](const QString& sql) { sent << sql; });
    runTask(again.openRecordsDatabase());
    // Opening an existing, complete file must send no CREATE at all, not even one that would do
    // nothing.
    EXPECT_FALSE(sent.join('\n').contains(QStringLiteral("CREATE")))
        << sent.join('\n').toStdString();
    EXPECT_EQ(runTask(again.queryTable("app_pref", {"v"}, {{"k", "kept"}})).size(), 1u);
}

// What the crash test cannot see: a save survives a power loss only with the write-ahead log
// and synchronous=NORMAL (or stronger), so the open connection must report both, for a fresh
// file and for one opened again.
TEST(RecordsDatabaseOpen, TheOpenConnectionUsesTheWriteAheadLogAndNormalSynchronousWrites) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("records.db"));
    for (const char* when : {"fresh", "again"}) {
        // The database lives for one round, so the file is closed before "again" opens it.
        RecordsDatabase db;
        runTask(db.openAt(path));
        const SqlRows mode = db.connection().run(QStringLiteral("PRAGMA journal_mode"));
        ASSERT_EQ(mode.size(), 1u) << when;
        EXPECT_EQ(mode.front().begin()->second.textOr(QString()), QStringLiteral("wal")) << when;
        // SQLite keeps the write-ahead mode in the file but the synchronous setting only in the
        // connection, so each opening has to set it. The second round checks that.
        EXPECT_EQ(db.connection().pragmaInt("synchronous"), 1) << when << ": 1 is NORMAL";
    }
}

TEST(RecordsDatabaseOpen, MakesAMissingDocumentsFolderAndFailsWhereNoneCanBeMade) {
    const QString documents = quenlo::test::isolatedHome() + QStringLiteral("/Documents");
    {
        RecordsDatabase db;
        // A query before the opening must fail with a clear message rather than reach SQLite
        // without a connection.
        EXPECT_EQ(failureOf([&] { runTask(db.queryTable("app_pref")); }),
                  QStringLiteral("Records database is not open"));
        // A new account without a documents folder still starts.
        ASSERT_TRUE(QDir(documents).removeRecursively());
        runTask(db.openRecordsDatabase());
        EXPECT_TRUE(db.isOpen());
        EXPECT_TRUE(QFileInfo(documents + QStringLiteral("/.quenlo/open_app_db_v9.db")).isFile());
    }
    // A file standing where the folder should be cannot be turned into one.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    // An empty file now has the name of the folder, so neither the folder nor the path below it
    // can be created.
    QFile blocker(documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordsDatabase db;
    EXPECT_EQ(failureOf([&] { runTask(db.openRecordsDatabase()); }),
              QStringLiteral("Unable to get application documents directory"));
    // The failed opening must leave the object closed, not half open.
    EXPECT_FALSE(db.isOpen());
    // Puts the documents folder back, because other tests use the same isolated home.
    ASSERT_TRUE(QFile::remove(documents));
    ASSERT_TRUE(QDir().mkpath(documents));
}

// A table or an index that went missing (dropped by hand, by a tool) is made again at the next
// open; what the other tables hold stays.
TEST(RecordsDatabaseOpen, EveryOpenMakesEachMissingTableAndIndex) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("records.db"));
    // In the same order as schemaObjects returns them, since the lists are compared as a whole.
    const QStringList all{"index:idx_app_pref",    "index:idx_comic_records",
                          "index:idx_js_storage",  "index:idx_read_records",
                          "index:idx_vod_records", "table:app_pref",
                          "table:comic_records",   "table:js_storage",
                          "table:read_records",    "table:vod_records"};
    {
        RecordsDatabase db;
        runTask(db.openAt(path));
        runTask(db.insertRow("app_pref", {{"k", "kept"}, {"v", "0:x"}}));
        // Dropping a table also drops its indexes, so five objects go: two tables with their
        // indexes, and the app_pref index alone. The app_pref table keeps its row.
        db.connection().execute(QStringLiteral(
            "DROP TABLE vod_records; DROP INDEX idx_app_pref; DROP TABLE js_storage"));
    }
    // Both ways of opening must repair the schema, so each gets a round on the same file.
    for (bool forApp : {false, true}) {
        SCOPED_TRACE(forApp ? "openForAppAt" : "openAt");
        RecordsDatabase db;
        if (forApp)
            EXPECT_EQ(runTask(db.openForAppAt(path, "2027-01-01")).kind,
                      DatabaseOpening::Kind::File);
        else
            runTask(db.openAt(path));
        EXPECT_EQ(schemaObjects(db), all);
        EXPECT_EQ(runTask(db.queryTable("app_pref", {"v"}, {{"k", "kept"}})).size(), 1u);
        // Shows that the recreated table has usable columns, not just the right name.
        runTask(db.insertRow(
            "vod_records", {{"site", "s"}, {"vid", "v"}, {"name", "n"}, {"pic", ""}, {"time", 1}}));
        // Takes the table away again so that the second round also starts with something missing.
        db.connection().execute(QStringLiteral("DROP TABLE vod_records"));
    }
}

class RecordsDatabaseStatements : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Set after the opening, so the list starts with the statements of the test itself.
        db.setStatementTrace([this](const QString& sql) { m_sent << sql; });
    }
    // The check for an empty list is needed because last() may not be called on one.
    QString lastSent() const { return m_sent.isEmpty() ? QString() : m_sent.last(); }
    QStringList m_sent;
};

// Each operation against a table of three rows: the statement it sends and what is left.
TEST_F(RecordsDatabaseStatements, SendsTheStatementShapesAndBindsEveryValue) {
    // A case pairs an operation with the exact SQL it must send and the complete contents of
    // app_pref afterwards, so a change to the wrong row shows up as well.
    struct Case {
        const char* label;
        std::function<void(RecordsDatabase&)> operation;
        const char* sql;
        QStringList rowsAfter;  // "k=v" of app_pref by id
    };
    const Case kCases[] = {
        {"query all",
         [](RecordsDatabase& d) { d.queryTableNow("app_pref"); },
         "SELECT * FROM app_pref",
         {"a=1", "b=2", "c=3"}},
        {"query columns, where, order",
         [](RecordsDatabase& d) {
             EXPECT_EQ(d.queryTableNow("app_pref", {"k", "v"}, {{"k", "b"}}, "id desc").size(), 1u);
         },
         "SELECT k, v FROM app_pref WHERE k = ? ORDER BY id desc",
         {"a=1", "b=2", "c=3"}},
        {"update",
         [](RecordsDatabase& d) {
             d.updateRowsNow("app_pref", {{"v", "9"}}, {{"k", "a"}});
         },
         "UPDATE OR REPLACE app_pref SET v = ? WHERE k = ?",
         {"a=9", "b=2", "c=3"}},
        {"insert",
         [](RecordsDatabase& d) {
             d.insertRowNow("app_pref", {{"k", "d"}, {"v", "4"}});
         },
         "INSERT OR REPLACE INTO app_pref (k, v) VALUES (?, ?)",
         {"a=1", "b=2", "c=3", "d=4"}},
        {"delete where",
         [](RecordsDatabase& d) {
             d.deleteRowsNow("app_pref", {{"k", "b"}});
         },
         "DELETE FROM app_pref WHERE k = ?",
         {"a=1", "c=3"}},
        {"delete all",
         [](RecordsDatabase& d) { d.deleteAllRowsNow("app_pref"); },
         "DELETE FROM app_pref",
         {}},
        {"quotes stay data",
         [](RecordsDatabase& d) {
             // The text would end the statement if it were pasted into the SQL. It is bound, so
             // the statement has the same form as the plain insert and the text comes back
             // unchanged.
             d.insertRowNow("app_pref", {{"k", "x'); DROP TABLE app_pref; --"}, {"v", "5"}});
         },
         "INSERT OR REPLACE INTO app_pref (k, v) VALUES (?, ?)",
         {"a=1", "b=2", "c=3", "x'); DROP TABLE app_pref; --=5"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the same three rows, so the cases do not depend on their order.
        db.deleteAllRowsNow("app_pref");
        for (const char* kv : {"a=1", "b=2", "c=3"}) {
            const QStringList p = QString::fromUtf8(kv).split('=');
            db.insertRowNow("app_pref", {{"k", p[0]}, {"v", p[1]}});
        }
        c.operation(db);
        // Must come before the query below, which would itself become the last statement sent.
        EXPECT_EQ(lastSent(), QString::fromUtf8(c.sql));
        QStringList rows;
        for (const auto& r : db.queryTableNow("app_pref", {"k", "v"}, {}, "id"))
            rows << r.at("k").toText() + '=' + r.at("v").toText();
        EXPECT_EQ(rows, c.rowsAfter);
    }
}

TEST_F(RecordsDatabaseStatements, NullValuesBecomeNullAndWhereTermsAllMustHold) {
    const ValueMap base{{"site", "s1"}, {"vid", "v1"}, {"name", "n"}, {"pic", "p"}, {"time", 5}};
    ValueMap withNull = base;
    // A null value is written into the statement as NULL and takes no placeholder, which is why
    // six columns come with five question marks. The update below treats pict the same way.
    withNull.insert("extra", Value());
    runTask(db.insertRow("vod_records", withNull));
    EXPECT_EQ(lastSent(),
              QStringLiteral("INSERT OR REPLACE INTO vod_records (site, vid, name, pic, "
                             "time, extra) VALUES (?, ?, ?, ?, ?, NULL)"));
    // The three rows are s1/v1, s1/v2 and s2/v1. The last two each share one part with the first,
    // so an update that matched on either part would change all three instead of one.
    ValueMap other = base;
    other.insert("vid", "v2");
    runTask(db.insertRow("vod_records", other));
    other.insert("site", "s2");
    other.insert("vid", "v1");
    runTask(db.insertRow("vod_records", other));

    EXPECT_EQ(runTask(db.updateRows("vod_records", {{"name", "changed"}, {"pict", Value()}},
                                    {{"site", "s1"}, {"vid", "v1"}})),
              1);
    EXPECT_EQ(lastSent(), QStringLiteral("UPDATE OR REPLACE vod_records SET name = ?, pict = NULL "
                                         "WHERE site = ? and vid = ?"));
    const auto rows =
        runTask(db.queryTable("vod_records", {"site", "vid", "name", "extra"}, {}, "id"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("name"), Value("changed"));
    EXPECT_TRUE(rows[0].at("extra").isNone());
    EXPECT_EQ(rows[1].at("name"), Value("n"));
    EXPECT_EQ(rows[2].at("name"), Value("n"));
}

TEST_F(RecordsDatabaseStatements, OrdersNewestFirstAndKeepsValueTypes) {
    // Inserted as 20, 30, 10, so neither insertion order nor its reverse could pass for newest
    // first.
    for (int t : {20, 30, 10})
        db.insertRowNow("vod_records", {{"site", "s"},
                                        {"vid", QString::number(t)},
                                        {"name", "n"},
                                        {"pic", "p"},
                                        {"time", t},
                                        {"extra", "{}"}});
    const auto rows = runTask(db.queryTable("vod_records", {}, {}, "time desc"));
    ASSERT_EQ(rows.size(), 3u);
    // The number comes back as a number and not as text. A column that was not given reads as
    // none, and extra stays JSON text here, because parsing it is left to the code that builds
    // records.
    EXPECT_EQ(rows[0].at("time"), Value(30));
    EXPECT_EQ(rows[2].at("time"), Value(10));
    EXPECT_TRUE(rows[0].at("pict").isNone());
    EXPECT_EQ(rows[0].at("extra"), Value("{}"));
}

// Texts come back as they were stored, whatever their characters: the file keeps UTF-8 and the
// rows give UTF-16.
TEST_F(RecordsDatabaseStatements, TextsComeBackAsStored) {
    // The last text needs its explicit length of 3; without it the conversion would stop at the
    // NUL and the case would test just "a".
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral("第12集 · épisode"),
        QString::fromUtf8("\xF0\x9F\x8E\xAC clip"),  // outside the basic plane: a pair
        QString::fromUtf8("a\0b", 3),                // a NUL inside the text
    };
    for (const QString& text : texts) db.insertRowNow("app_pref", {{"k", text}, {"v", text}});
    const auto rows = db.queryTableNow("app_pref", {"k", "v"}, {}, "id");
    // Stops on a wrong count, since the loop uses the row index to read the array of texts.
    ASSERT_EQ(rows.size(), std::size(texts));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("k"), Value(texts[i]));
        EXPECT_EQ(rows[i].at("v"), Value(texts[i]));
    }
}

TEST_F(RecordsDatabaseStatements, AQueryMadeWhileRowsAreVisitedLeavesTheVisitIntact) {
    for (const char* k : {"a", "b", "c"}) db.insertRowNow("app_pref", {{"k", k}, {"v", "1"}});
    QStringList outer;
    std::size_t inner = 0;
    // The inner query has the same SQL as the one being visited. If both stepped through one
    // prepared statement, the inner run would disturb the outer position. Kept apart, the outer
    // visit sees 3 rows and the inner queries return 3 each, 9 in all.
    db.queryTableEachNow("app_pref", {"k"}, {}, "id", [&](const base::ValueMap& row) {
        outer << row.at("k").toText();
        inner += db.queryTableNow("app_pref", {"k"}, {}, "id").size();  // the same statement
    });
    EXPECT_EQ(outer, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(inner, 9u);
}

TEST_F(RecordsDatabaseStatements, RefusesMalformedRequests) {
    struct Case {
        const char* label;
        std::function<void()> call;
    };
    // Table names, column names and order texts cannot be bound as values, so they are checked
    // before they go into the SQL. An empty where is refused for a delete, which keeps a missing
    // condition from emptying the table; deleteAllRowsNow is the call for that.
    const Case kCases[] = {
        {"table name", [&] { db.queryTableNow("app_pref; DROP TABLE x"); }},
        {"column name", [&] { db.queryTableNow("app_pref", {"v FROM js_storage --"}); }},
        {"order text", [&] { db.queryTableNow("app_pref", {}, {}, "1; DROP TABLE x"); }},
        {"empty values", [&] { db.insertRowNow("app_pref", {}); }},
        {"empty where", [&] { db.deleteRowsNow("app_pref", {}); }},
        {"map value",
         [&] {
             db.insertRowNow("app_pref", {{"k", "a"}, {"v", ValueMap{}}});
         }},
        {"not null column",
         [&] {
             // Leaves out v, which the table requires, so the insert must fail and surface as the
             // same error type as the other cases.
             db.insertRowNow("app_pref", {{"k", "a"}});
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(c.call(), DatabaseError);
    }
    // Five tables and five indexes are still there, so none of the refused texts was run as SQL.
    EXPECT_EQ(schemaObjects(db).size(), 10);
}

}  // namespace
}  // namespace quenlo::app::test

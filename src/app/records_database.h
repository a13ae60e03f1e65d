#pragma once

#include "app/sqlite_connection.h"
#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace quenlo::app {

// The one SQLite database of the app, "open_app_db_v9.db" in the data folder: the settings table
// `app_pref`, the record tables `vod_records`, `read_records`, `comic_records`, and the script
// storage table `js_storage`. It is also the access object through which everything else reaches
// those tables: nobody else writes SQL for them.
//
// Thread: the UI thread (the thread that made it), only. Every operation returns a task that the
// caller awaits; the work is one short statement (or one short transaction) run to completion on
// the calling thread before the task is handed back, so operations never interleave, never wait
// for another thread, and never read their (reference) arguments after the call returns.
//
// Durability: the file is in WAL mode with synchronous=NORMAL, so a commit does not wait for the
// disk (the log is synced only at checkpoints). A process crash (a kill, an abort) loses no
// committed save: the operating system still writes out what the process handed it. A power loss
// or an operating system crash may lose the last commits, never the file's integrity: the file
// opens as it was after some earlier commit.
//
// Failures: a task fails with DatabaseError for SQLite's errors, for an operation before the
// database is open ("Records database is not open"), and for a malformed request (a table,
// column or order text that is not a plain name, an empty values map, an empty where map where
// one is required). Nothing is retried and nothing is logged here.
//
// Values: none binds NULL, bool 0/1, int64, double, text, bytes (blob); lists, maps and handles
// are refused. Table and column names and the order text are spliced into the statement and
// must come from code; every value is a bound argument.
// How openForApp() came to a database: the file as it was, a fresh file after the old one was
// moved aside, or a database in memory for this run.
struct DatabaseOpening {
    enum class Kind { File, MovedAside, InMemory };
    Kind kind = Kind::File;
    QString movedTo;  // MovedAside: the old file's new path (its -wal and -shm beside it)
    QString reason;   // MovedAside, InMemory: what went wrong, as SQLite or the file system said
};

class RecordsDatabase {
public:
    RecordsDatabase();
    ~RecordsDatabase();
    RecordsDatabase(const RecordsDatabase&) = delete;
    RecordsDatabase& operator=(const RecordsDatabase&) = delete;

    // Opens <documents>/.quenlo/open_app_db_v9.db, creating the folder and, for a new file, the
    // schema (ten statements in one transaction, database version 1); an older file gets each
    // table and index it lacks. A second call while open does nothing. Fails with
    // MissingDirectoryError when there is no documents folder and none can be made.
    QCoro::Task<void> openRecordsDatabase();
    // The same at a given file path (tests, benchmarks, tools).
    QCoro::Task<void> openAt(const QString& filePath);
    bool isOpen() const { return m_connection != nullptr; }

    // The app's opening at start-up: like openRecordsDatabase, but whatever lies at the path the
    // app comes up with a database and the task never fails. A file that SQLite finds corrupt or
    // not a database (or a folder in its place) is renamed "<name>.corrupt-<yyyy-MM-dd>" with its
    // -wal and -shm (never deleted) and a fresh file is made; a file that cannot be opened or
    // written (no documents folder, permissions, a full disk) leaves this run on a database in
    // memory, holding a copy of whatever could still be read. A file that opens is checked
    // (quick integrity check, one write) before it is taken.
    QCoro::Task<DatabaseOpening> openForApp();
    // The same at a given file path (tests); `day` names the moved file.
    QCoro::Task<DatabaseOpening> openForAppAt(const QString& filePath, const QString& day);

    // SELECT: the rows as maps from column name to value, all columns when `columns` is empty,
    // filtered by the equality terms of `where` (joined with "and", in the map's order) and
    // ordered by `order` (such as "time desc") when given.
    QCoro::Task<SqlRows> queryTable(const QString& table, const QStringList& columns = {},
                                    const base::ValueMap& where = {}, const QString& order = {});
    // UPDATE OR REPLACE of the rows matching `where` (at least one term); gives the rows changed.
    QCoro::Task<int> updateRows(const QString& table, const base::ValueMap& values,
                                const base::ValueMap& where);
    // INSERT OR REPLACE of one row; gives its rowid.
    QCoro::Task<std::int64_t> insertRow(const QString& table, const base::ValueMap& values);
    // DELETE of every row; gives the rows deleted.
    QCoro::Task<int> deleteAllRows(const QString& table);
    // DELETE of the rows matching `where` (at least one term); gives the rows deleted.
    QCoro::Task<int> deleteRows(const QString& table, const base::ValueMap& where);

    // The same five operations, synchronous, for composing a read-then-write inside one
    // transaction() without a suspension point between its steps. Throw DatabaseError.
    SqlRows queryTableNow(const QString& table, const QStringList& columns = {},
                          const base::ValueMap& where = {}, const QString& order = {});
    // queryTableNow handing each row to `visit` as it comes (the row is reused afterwards).
    void queryTableEachNow(const QString& table, const QStringList& columns,
                           const base::ValueMap& where, const QString& order,
                           const std::function<void(const SqlRow&)>& visit);
    int updateRowsNow(const QString& table, const base::ValueMap& values,
                      const base::ValueMap& where);
    std::int64_t insertRowNow(const QString& table, const base::ValueMap& values);
    int deleteAllRowsNow(const QString& table);
    int deleteRowsNow(const QString& table, const base::ValueMap& where);

    // A transaction (nestable) over the database; rolled back unless committed. Throws
    // DatabaseError when the database is not open.
    std::unique_ptr<SqliteConnection::Transaction> transaction();

    // The open connection. Throws DatabaseError when not open.
    SqliteConnection& connection();

    // Saves that fail (a full disk, a read-only file) are told to the user once per run: the
    // first reportSaveFailure calls `notice` with SQLite's message; every one is logged. The
    // saver keeps what it saves in memory, so the next save, which tries again, stores the
    // latest. Empty function: logged only.
    void setSaveFailureNotice(std::function<void(const QString&)> notice);
    void reportSaveFailure(const QString& what, const DatabaseError& error);

    // Called with the text of every statement sent from now on, the opening ones included (for
    // tests that check what is sent). Empty function: off.
    void setStatementTrace(std::function<void(const QString&)> trace);

private:
    void checkThread() const;
    // A connection to the file with the WAL settings and every missing schema object made;
    // `checked`: also refuses a folder, a failed integrity check and a file it cannot write.
    std::unique_ptr<SqliteConnection> openFile(const QString& filePath, bool checked) const;

    std::unique_ptr<SqliteConnection> m_connection;
    std::function<void(const QString&)> m_trace;
    std::function<void(const QString&)> m_saveFailureNotice;
    bool m_saveFailureTold = false;  // UI thread only
    QThread* m_thread;               // set once at construction
};

// The where-term of one column: the column's name followed by " = ?".
QString whereClauseTerm(const QString& column);

// The ten statements that create the schema, in order.
const QStringList& recordsSchemaStatements();
// Makes each table and index of the schema that the connection's database lacks, in one
// transaction (the creation step for a new file, which also stamps version 1). Sends nothing
// but one look-up when all are there. Throws DatabaseError.
void completeRecordsSchema(SqliteConnection& connection);

// The record tables and the two key-value tables by name.
inline constexpr char kVodRecordsTable[] = "vod_records";
inline constexpr char kReadRecordsTable[] = "read_records";
inline constexpr char kComicRecordsTable[] = "comic_records";
inline constexpr char kAppPrefTable[] = "app_pref";
inline constexpr char kJsStorageTable[] = "js_storage";

}  // namespace quenlo::app

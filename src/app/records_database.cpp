/*
 * Opens the SQLite file that holds the app's records and builds the statements that read and
 * change its tables. Opening sets the journal mode, checks the file if asked and adds the missing
 * parts of the schema; openForAppAt also moves a damaged file aside and falls back to a database
 * in memory. The query, insert, update and delete methods check table and column names before
 * placing them in the SQL text and pass values as arguments. They reach SQLite through
 * connection(), which needs an open database and the thread that constructed the object.
 */
#include "app/records_database.h"

#include "app/app_paths.h"
#include "base/app_log.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace quenlo::app {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

// Must not be 0, since completeRecordsSchema takes a user_version of 0 to mean a new file.
constexpr int kDatabaseVersion = 1;

// Room reserved for a statement's text as it is built, so that the common ones (a few columns
// and a where map) grow it in place.
constexpr qsizetype kStatementRoom = 256;

// Each statement must stay free of line breaks and name its object as the third word, because
// completeRecordsSchema splits and matches on that; "CREATE UNIQUE INDEX x" would be matched by
// "INDEX". Tables come before the indexes on them, as the statements run in this order. Existing
// objects are matched by name alone, so a column added here reaches only tables created
// afterwards.
const char* const kSchema[] = {
    "CREATE TABLE vod_records ( id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, vid "
    "TEXT NOT NULL, name TEXT NOT NULL, pic TEXT NOT NULL, pict TEXT, time INTEGER NOT NULL "
    "DEFAULT ( 0 ), extra TEXT );",
    "CREATE TABLE read_records ( id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, vid "
    "TEXT NOT NULL, name TEXT NOT NULL, pic TEXT NOT NULL, pict TEXT, time INTEGER NOT NULL "
    "DEFAULT ( 0 ), extra TEXT );",
    "CREATE TABLE comic_records ( id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, vid "
    "TEXT NOT NULL, name TEXT NOT NULL, pic TEXT NOT NULL, pict TEXT, time INTEGER NOT NULL "
    "DEFAULT ( 0 ), extra TEXT );",
    "CREATE TABLE app_pref ( id INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT NOT NULL, v TEXT NOT "
    "NULL );",
    "CREATE TABLE js_storage ( id INTEGER PRIMARY KEY AUTOINCREMENT, k TEXT NOT NULL, v TEXT NOT "
    "NULL );",
    "CREATE INDEX idx_vod_records ON vod_records ( site, vid );",
    "CREATE INDEX idx_read_records ON read_records ( site, vid );",
    "CREATE INDEX idx_comic_records ON comic_records ( site, vid );",
    "CREATE INDEX idx_app_pref ON app_pref ( k );",
    "CREATE INDEX idx_js_storage ON js_storage ( k );",
};

// Names are spliced into statements, so they must be plain SQL names.
void checkName(const QString& name) {
    // Compares with ASCII ranges, so accented and other non-ASCII letters are refused.
    auto letter = [](char16_t c) {
        return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    // The empty test comes first because name[0] needs at least one character. "vod_records"
    // passes, while "1st" and "a b" fail.
    bool ok = !name.isEmpty() && letter(name[0].unicode());
    for (qsizetype i = 1; ok && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        ok = letter(c) || (c >= u'0' && c <= u'9');
    }
    if (!ok) throw DatabaseError("not a plain table or column name: " + name.toStdString());
}

void checkOrder(const QString& order) {
    // Takes a comma-separated list of plain names, each with an optional direction in either case:
    // "time desc, id" passes, "count(id)" doesn't. Static, so the pattern is built once.
    static const QRegularExpression kOrder(
        QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(?i:asc|desc))?"
                       "(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(?i:asc|desc))?)*\\s*$"));
    if (!kOrder.match(order).hasMatch())
        throw DatabaseError("not a plain order text: " + order.toStdString());
}

// Appends " WHERE a = ? and b = ?" to the statement, its values to arguments.
void appendWhere(QString& sql, const ValueMap& where, ValueList& arguments) {
    // For site and vid this gives " WHERE site = ? and vid = ?". Each value is added in the same
    // step as its placeholder, so the two stay in the same order; a caller with earlier
    // placeholders must have added their values already.
    sql += QLatin1String(" WHERE ");
    bool first = true;
    for (const auto& [column, value] : where) {
        checkName(column);
        if (!first) sql += QLatin1String(" and ");
        sql += whereClauseTerm(column);
        arguments.push_back(value);
        first = false;
    }
}

void requireWhere(const ValueMap& where) {
    // An empty map would leave a WHERE with nothing after it. It also keeps an empty filter from
    // standing for the whole table, which deleteAllRowsNow does by name.
    if (where.empty()) throw DatabaseError("a where map needs at least one entry");
}

void requireValues(const ValueMap& values) {
    // Without a column, neither a SET list nor an insert's column list could be formed.
    if (values.empty()) throw DatabaseError("empty values map");
}

}  // namespace

QString whereClauseTerm(const QString& column) {
    return column + QStringLiteral(" = ?");
}

const QStringList& recordsSchemaStatements() {
    // Built on the first call and shared by later ones.
    static const QStringList statements = [] {
        QStringList list;
        for (const char* s : kSchema) list << QString::fromUtf8(s);
        return list;
    }();
    return statements;
}

RecordsDatabase::RecordsDatabase() : m_thread(QThread::currentThread()) {}

RecordsDatabase::~RecordsDatabase() = default;

void RecordsDatabase::checkThread() const {
    // Takes effect only in builds with Qt assertions enabled; elsewhere the rule rests on the
    // callers.
    Q_ASSERT_X(QThread::currentThread() == m_thread, "RecordsDatabase",
               "used from a thread other than its own");
}

SqliteConnection& RecordsDatabase::connection() {
    // Methods that run statements start here, so a wrong thread or a closed database shows before
    // any SQL is built.
    checkThread();
    if (!m_connection) throw DatabaseError("Records database is not open");
    return *m_connection;
}

QCoro::Task<void> RecordsDatabase::openRecordsDatabase() {
    if (isOpen()) co_return;
    co_await openAt(recordsDatabasePath());
}

void completeRecordsSchema(SqliteConnection& connection) {
    QSet<QString> present;
    for (const SqlRow& row : connection.run(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")))
        present.insert(row.at(QStringLiteral("name")).toText());
    // SQLite gives a new file user_version 0, so this tells a new file from one stamped earlier.
    const bool fresh = connection.pragmaInt("user_version") == 0;
    // The schema text split into its statements; each makes the object named third in it
    // ("CREATE TABLE vod_records ...", "CREATE INDEX idx_vod_records ...").
    QString schema = recordsSchemaStatements().join(QLatin1Char('\n'));
    schema.remove(QLatin1Char('\r'));
    QStringList missing;
    for (const QString& statement : schema.split(QLatin1Char('\n')))
        if (!present.contains(statement.section(QLatin1Char(' '), 2, 2))) missing << statement;
    // A new file goes on even with nothing missing, because it still needs its stamp. A stamped
    // file that lacks one index gets just that index.
    if (!fresh && missing.isEmpty()) return;
    // One transaction, with the version stamp for a new file, so a file is either as it was or
    // complete.
    SqliteConnection::Transaction transaction(connection);
    for (const QString& statement : missing) connection.run(statement);
    if (fresh) connection.run(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseVersion));
    transaction.commit();
}

std::unique_ptr<SqliteConnection> RecordsDatabase::openFile(const QString& filePath,
                                                            bool checked) const {
    // SQLite can create the file but not the folders above it.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Reported with a damage code on purpose: openForAppAt then renames the folder out of the way
    // and creates the file in its place.
    if (checked && QFileInfo(filePath).isDir())
        throw DatabaseError("a folder stands where the database file should be", SQLITE_NOTADB);
    // Held locally until every step has succeeded. If one throws, the connection is destroyed
    // before the caller's handler runs, so it no longer stands in the way of renaming the file.
    auto connection = std::make_unique<SqliteConnection>(filePath);
    if (m_trace) connection->setStatementTrace(m_trace);
    connection->execute(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    if (checked) {
        // A file cut short or overwritten in part opens and fails only at the page it lost:
        // find out now, while it can still be moved aside.
        const SqlRows check = connection->run(QStringLiteral("PRAGMA quick_check"));
        // A good file yields one row whose only column is "ok". No row at all gives an empty
        // verdict, which counts as corrupt too.
        const QString verdict = check.empty() ? QString() : check.front().begin()->second.toText();
        if (verdict != QLatin1String("ok"))
            throw DatabaseError("integrity check: " + verdict.toStdString(), SQLITE_CORRUPT);
        // SQLite can open a write-protected file for reading only, and the first save would then
        // fail. This code doesn't count as damage, so the file stays where it is and the run
        // continues in memory.
        if (connection->isReadOnly())
            throw DatabaseError("attempt to write a readonly database", SQLITE_READONLY);
    }
    completeRecordsSchema(*connection);
    // One small write (the version stamp, unchanged) finds a file that cannot take one.
    if (checked) connection->run(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseVersion));
    return connection;
}

QCoro::Task<void> RecordsDatabase::openAt(const QString& filePath) {
    checkThread();
    if (isOpen()) co_return;
    // Opens without the integrity and write checks and without any fallback, so an error goes to
    // the caller.
    m_connection = openFile(filePath, false);
}

namespace {

bool isDamage(int code) {
    // Only these two codes get a file moved aside. Others, such as a full disk or a missing
    // permission, say nothing about its content, so it is left in place.
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// "<path>.corrupt-<day>", or with "-2", "-3", ... when an earlier one of that day is there.
QString asidePath(const QString& filePath, const QString& day) {
    const QString base = filePath + QStringLiteral(".corrupt-") + day;
    QString candidate = base;
    // The first free name wins: with "<path>.corrupt-<day>" taken, "-2" is tried next. The link
    // test is needed because exists() follows links and gives false for one whose target is gone.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

constexpr const char* kCompanions[] = {"-wal", "-shm"};

QString keptName(const QString& filePath, const char* suffix) {
    return filePath + QLatin1String(suffix) + QStringLiteral(".kept");
}

// SQLite deletes a -wal and -shm that it cannot use when it closes a damaged file, and writes
// into the -shm in place: a second name for the -wal (a hard link, else a copy) and a copy of the
// small -shm keep them as they were until the file is known to be good or moved aside.
void keepCompanions(const QString& filePath) {
    for (const char* suffix : kCompanions) {
        const QString companion = filePath + QLatin1String(suffix);
        const QString kept = keptName(filePath, suffix);
        // Clears what an interrupted run left behind, since neither link() nor QFile::copy
        // replaces an existing file. It runs before the test below, so a kept file means that its
        // companion existed at this start.
        QFile::remove(kept);
        if (!QFileInfo(companion).isFile()) continue;
        // A hard link costs no copying and keeps the data after SQLite deletes the -wal name. It
        // wouldn't protect the -shm, as writes in place show under both names.
        const bool linked =
            std::strcmp(suffix, "-wal") == 0 && ::link(QFile::encodeName(companion).constData(),
                                                       QFile::encodeName(kept).constData()) == 0;
        if (!linked) QFile::copy(companion, kept);
    }
}

void dropKeptCompanions(const QString& filePath) {
    for (const char* suffix : kCompanions) QFile::remove(keptName(filePath, suffix));
}

// Renames the file (or folder) with its -wal and -shm as they were before it was opened; the
// new path of the file.
QString moveAside(const QString& filePath, const QString& day) {
    const QString aside = asidePath(filePath, day);
    // Nothing else has been touched when this fails, so the file and its companions are still
    // together at the old path.
    if (!QDir().rename(filePath, aside))
        throw DatabaseError("cannot move the damaged database aside to " + aside.toStdString(),
                            SQLITE_CANTOPEN);
    // The companions get the new file name plus their suffix, where SQLite looks for them, so the
    // log can still be read along with the file set aside.
    for (const char* suffix : kCompanions) {
        const QString companion = filePath + QLatin1String(suffix);
        const QString kept = keptName(filePath, suffix);
        // The kept form is preferred over the companion itself, which the failed opening may have
        // changed. Either way the old name ends up free, so that the new database doesn't meet
        // another file's log.
        if (QFileInfo::exists(kept)) {
            QDir().rename(kept, aside + QLatin1String(suffix));
            QFile::remove(companion);  // what SQLite left of it, not the file found
        } else if (QFileInfo::exists(companion)) {
            QDir().rename(companion, aside + QLatin1String(suffix));
        }
    }
    return aside;
}

QString reasonOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

QCoro::Task<DatabaseOpening> RecordsDatabase::openForApp() {
    QString path;
    try {
        path = recordsDatabasePath();
    } catch (const std::exception& e) {
        // No documents folder (or none can be made): nowhere to keep a file.
        DatabaseOpening opening;
        // There is no file in this case, so the run starts with empty tables and what it saves
        // ends with the process.
        opening.kind = DatabaseOpening::Kind::InMemory;
        opening.reason = reasonOf(e);
        m_connection = std::make_unique<SqliteConnection>(QStringLiteral(":memory:"));
        completeRecordsSchema(*m_connection);
        co_return opening;
    }
    co_return co_await openForAppAt(path, QDate::currentDate().toString(Qt::ISODate));
}

QCoro::Task<DatabaseOpening> RecordsDatabase::openForAppAt(const QString& filePath,
                                                           const QString& day) {
    checkThread();
    DatabaseOpening opening;
    if (isOpen()) co_return opening;
    // Must come before openFile, because the opening itself may change or delete the companions.
    keepCompanions(filePath);
    try {
        m_connection = openFile(filePath, true);
        dropKeptCompanions(filePath);
        co_return opening;
    } catch (const DatabaseError& e) {
        opening.reason = reasonOf(e);
        // After damage the kept files are still needed by moveAside, so they are dropped here only
        // for other errors.
        if (!isDamage(e.code())) dropKeptCompanions(filePath);
        if (isDamage(e.code())) {
            try {
                // Set before the second opening, so that the result names the moved file even if
                // creating a new one fails.
                opening.movedTo = moveAside(filePath, day);
                opening.kind = DatabaseOpening::Kind::MovedAside;
                // The path is free now, so this creates a new file with an empty schema.
                m_connection = openFile(filePath, true);
                co_return opening;
            } catch (const DatabaseError& again) {
                // Covers both a failed move and a failed second opening, and this later reason
                // replaces the first. Control then goes on to the memory database below.
                opening.reason = reasonOf(again);
                dropKeptCompanions(filePath);
            }
        }
    }
    // This run keeps what it saves in memory, starting from a copy of what the file still gives.
    opening.kind = DatabaseOpening::Kind::InMemory;
    auto memory = std::make_unique<SqliteConnection>(QStringLiteral(":memory:"));
    // Once the file has been moved, the path holds at most the new, empty one, so there is nothing
    // worth copying.
    if (opening.movedTo.isEmpty() && QFileInfo(filePath).isFile()) {
        try {
            // Opened directly rather than through openFile, whose checks have just refused this
            // file; here any readable content is welcome.
            SqliteConnection source(filePath);
            source.copyInto(*memory);
        } catch (const DatabaseError& e) {
            // Not fatal: the run goes on with whatever the memory database holds.
            base::logError(QStringLiteral("records database: nothing could be read from %1: %2")
                               .arg(filePath, reasonOf(e)));
        }
    }
    if (m_trace) memory->setStatementTrace(m_trace);
    // Comes after the copy, so that tables brought over from the file are kept and only missing
    // ones are created.
    completeRecordsSchema(*memory);
    m_connection = std::move(memory);
    co_return opening;
}

void RecordsDatabase::setSaveFailureNotice(std::function<void(const QString&)> notice) {
    m_saveFailureNotice = std::move(notice);
}

void RecordsDatabase::reportSaveFailure(const QString& what, const DatabaseError& error) {
    const QString reason = QString::fromUtf8(error.what());
    base::logError(QStringLiteral("%1 not saved: %2").arg(what, reason));
    // The log gets every failure, but the notice is given once per object. With no notice
    // installed the flag stays unset, so one installed later still hears of the next failure.
    if (m_saveFailureTold || !m_saveFailureNotice) return;
    // Set before the call, so a notice that leads to another failed save isn't called again from
    // within itself.
    m_saveFailureTold = true;
    m_saveFailureNotice(reason);
}

void RecordsDatabase::setStatementTrace(std::function<void(const QString&)> trace) {
    // Remembered as well as applied, so that it can be set before opening and is passed on when a
    // connection is made from a file.
    m_trace = std::move(trace);
    if (m_connection) m_connection->setStatementTrace(m_trace);
}

std::unique_ptr<SqliteConnection::Transaction> RecordsDatabase::transaction() {
    // The caller owns the result and must call commit() on it, as saveRecord does around its
    // lookup and write. It must not outlive this database's connection.
    return std::make_unique<SqliteConnection::Transaction>(connection());
}

SqlRows RecordsDatabase::queryTableNow(const QString& table, const QStringList& columns,
                                       const ValueMap& where, const QString& order) {
    SqlRows rows;
    // Collects a copy of every row; queryTableEachNow suits large tables better, as it hands rows
    // over one at a time.
    queryTableEachNow(table, columns, where, order,
                      [&rows](const SqlRow& row) { rows.push_back(row); });
    return rows;
}

void RecordsDatabase::queryTableEachNow(const QString& table, const QStringList& columns,
                                        const ValueMap& where, const QString& order,
                                        const std::function<void(const SqlRow&)>& visit) {
    SqliteConnection& db = connection();
    // Names can't be bound as arguments, so the table, the columns and the order text are each
    // checked before they join the statement.
    checkName(table);
    QString sql;
    sql.reserve(kStatementRoom);
    sql += QStringLiteral("SELECT ");
    if (columns.isEmpty()) {
        sql += QStringLiteral("* ");
    } else {
        for (const QString& c : columns) checkName(c);
        sql += columns.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }
    sql += QStringLiteral("FROM ") + table;
    ValueList arguments;
    // Unlike in update and delete, an empty map is allowed here and selects the whole table. With
    // columns {id} and a site and vid the text becomes "SELECT id FROM vod_records WHERE site = ?
    // and vid = ?".
    if (!where.empty()) appendWhere(sql, where, arguments);
    if (!order.isEmpty()) {
        checkOrder(order);
        sql += QStringLiteral(" ORDER BY ") + order;
    }
    db.runEach(sql, arguments, visit);
}

int RecordsDatabase::updateRowsNow(const QString& table, const ValueMap& values,
                                   const ValueMap& where) {
    SqliteConnection& db = connection();
    checkName(table);
    requireValues(values);
    // An update of the whole table is refused rather than run.
    requireWhere(where);
    QString sql;
    sql.reserve(kStatementRoom);
    sql += QStringLiteral("UPDATE OR REPLACE ") + table + QStringLiteral(" SET ");
    ValueList arguments;
    arguments.reserve(std::size_t(values.size() + where.size()));
    bool first = true;
    for (const auto& [column, value] : values) {
        checkName(column);
        if (!first) sql += QStringLiteral(", ");
        first = false;
        // Written as a literal without an argument, so placeholders and arguments stay equal in
        // number. Setting name to "A" and pict to none where vid is "7" gives "SET name = ?, pict
        // = NULL WHERE vid = ?" with the arguments "A" and "7".
        if (value.isNone()) {
            sql += column;
            sql += QLatin1String(" = NULL");
        } else {
            sql += column;
            sql += QLatin1String(" = ?");
            arguments.push_back(value);
        }
    }
    // Must follow the SET loop, as the arguments are matched to the placeholders from left to
    // right.
    appendWhere(sql, where, arguments);
    db.run(sql, arguments);
    return db.changes();
}

std::int64_t RecordsDatabase::insertRowNow(const QString& table, const ValueMap& values) {
    SqliteConnection& db = connection();
    checkName(table);
    requireValues(values);
    QStringList columns;
    QStringList placeholders;
    ValueList arguments;
    // One pass fills both lists, so the n-th placeholder belongs to the n-th column. A name and a
    // none pict give "(name, pict) VALUES (?, NULL)" with one argument.
    for (const auto& [column, value] : values) {
        checkName(column);
        columns << column;
        if (value.isNone()) {
            placeholders << QStringLiteral("NULL");
        } else {
            placeholders << QStringLiteral("?");
            arguments.push_back(value);
        }
    }
    // REPLACE acts on a clash with a unique key, and in this schema only id is one. A second
    // insert with the same site and vid therefore adds a second row.
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                        columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    db.run(sql, arguments);
    return db.lastInsertRowId();
}

int RecordsDatabase::deleteAllRowsNow(const QString& table) {
    SqliteConnection& db = connection();
    checkName(table);
    // The table itself stays, and because its id is AUTOINCREMENT, later rows don't reuse the ids
    // of the deleted ones.
    db.run(QStringLiteral("DELETE FROM ") + table);
    return db.changes();
}

int RecordsDatabase::deleteRowsNow(const QString& table, const ValueMap& where) {
    SqliteConnection& db = connection();
    checkName(table);
    // Keeps a delete with an empty filter from being run; clearing a table goes through
    // deleteAllRowsNow.
    requireWhere(where);
    ValueList arguments;
    QString sql = QStringLiteral("DELETE FROM ") + table;
    appendWhere(sql, where, arguments);
    db.run(sql, arguments);
    return db.changes();
}

// The task forms from here on call their Now counterparts without suspending, so the statement
// runs on the calling thread and has finished when the call returns. That is also why reference
// parameters are enough. An exception is held in the task and reaches whoever awaits it.
QCoro::Task<SqlRows> RecordsDatabase::queryTable(const QString& table, const QStringList& columns,
                                                 const ValueMap& where, const QString& order) {
    co_return queryTableNow(table, columns, where, order);
}

QCoro::Task<int> RecordsDatabase::updateRows(const QString& table, const ValueMap& values,
                                             const ValueMap& where) {
    co_return updateRowsNow(table, values, where);
}

QCoro::Task<std::int64_t> RecordsDatabase::insertRow(const QString& table, const ValueMap& values) {
    co_return insertRowNow(table, values);
}

QCoro::Task<int> RecordsDatabase::deleteAllRows(const QString& table) {
    co_return deleteAllRowsNow(table);
}

QCoro::Task<int> RecordsDatabase::deleteRows(const QString& table, const ValueMap& where) {
    co_return deleteRowsNow(table, where);
}

}  // namespace quenlo::app

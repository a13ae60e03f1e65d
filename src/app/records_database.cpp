#include "app/records_database.h"

#include "app/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace quenlo::app {

using base::Value;
using base::ValueList;
using base::ValueMap;

namespace {

constexpr int kDatabaseVersion = 1;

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
    auto letter = [](char16_t c) {
        return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    bool ok = !name.isEmpty() && letter(name[0].unicode());
    for (qsizetype i = 1; ok && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        ok = letter(c) || (c >= u'0' && c <= u'9');
    }
    if (!ok) throw DatabaseError("not a plain table or column name: " + name.toStdString());
}

void checkOrder(const QString& order) {
    static const QRegularExpression kOrder(
        QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(?i:asc|desc))?"
                       "(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(?i:asc|desc))?)*\\s*$"));
    if (!kOrder.match(order).hasMatch())
        throw DatabaseError("not a plain order text: " + order.toStdString());
}

// " WHERE a = ? and b = ?", its values appended to arguments.
QString whereText(const ValueMap& where, ValueList& arguments) {
    QString text = QStringLiteral(" WHERE ");
    bool first = true;
    for (const auto& [column, value] : where) {
        checkName(column);
        if (!first) text += QStringLiteral(" and ");
        text += whereClauseTerm(column);
        arguments.push_back(value);
        first = false;
    }
    return text;
}

void requireWhere(const ValueMap& where) {
    if (where.empty()) throw DatabaseError("a where map needs at least one entry");
}

void requireValues(const ValueMap& values) {
    if (values.empty()) throw DatabaseError("empty values map");
}

}  // namespace

QString whereClauseTerm(const QString& column) {
    return column + QStringLiteral(" = ?");
}

const QStringList& recordsSchemaStatements() {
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
    Q_ASSERT_X(QThread::currentThread() == m_thread, "RecordsDatabase",
               "used from a thread other than its own");
}

SqliteConnection& RecordsDatabase::connection() {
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
    const bool fresh = connection.pragmaInt("user_version") == 0;
    // The schema text split into its statements; each makes the object named third in it
    // ("CREATE TABLE vod_records ...", "CREATE INDEX idx_vod_records ...").
    QString schema = recordsSchemaStatements().join(QLatin1Char('\n'));
    schema.remove(QLatin1Char('\r'));
    QStringList missing;
    for (const QString& statement : schema.split(QLatin1Char('\n')))
        if (!present.contains(statement.section(QLatin1Char(' '), 2, 2))) missing << statement;
    if (!fresh && missing.isEmpty()) return;
    // One transaction, with the version stamp for a new file, so a file is either as it was or
    // complete.
    SqliteConnection::Transaction transaction(connection);
    for (const QString& statement : missing) connection.run(statement);
    if (fresh) connection.run(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseVersion));
    transaction.commit();
}

QCoro::Task<void> RecordsDatabase::openAt(const QString& filePath) {
    checkThread();
    if (isOpen()) co_return;
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    auto connection = std::make_unique<SqliteConnection>(filePath);
    if (m_trace) connection->setStatementTrace(m_trace);
    connection->execute(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"));
    completeRecordsSchema(*connection);
    m_connection = std::move(connection);
}

void RecordsDatabase::setStatementTrace(std::function<void(const QString&)> trace) {
    m_trace = std::move(trace);
    if (m_connection) m_connection->setStatementTrace(m_trace);
}

std::unique_ptr<SqliteConnection::Transaction> RecordsDatabase::transaction() {
    return std::make_unique<SqliteConnection::Transaction>(connection());
}

SqlRows RecordsDatabase::queryTableNow(const QString& table, const QStringList& columns,
                                       const ValueMap& where, const QString& order) {
    SqlRows rows;
    queryTableEachNow(table, columns, where, order,
                      [&rows](const SqlRow& row) { rows.push_back(row); });
    return rows;
}

void RecordsDatabase::queryTableEachNow(const QString& table, const QStringList& columns,
                                        const ValueMap& where, const QString& order,
                                        const std::function<void(const SqlRow&)>& visit) {
    SqliteConnection& db = connection();
    checkName(table);
    QString sql = QStringLiteral("SELECT ");
    if (columns.isEmpty()) {
        sql += QStringLiteral("* ");
    } else {
        for (const QString& c : columns) checkName(c);
        sql += columns.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }
    sql += QStringLiteral("FROM ") + table;
    ValueList arguments;
    if (!where.empty()) sql += whereText(where, arguments);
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
    requireWhere(where);
    QString sql = QStringLiteral("UPDATE OR REPLACE ") + table + QStringLiteral(" SET ");
    ValueList arguments;
    bool first = true;
    for (const auto& [column, value] : values) {
        checkName(column);
        if (!first) sql += QStringLiteral(", ");
        first = false;
        if (value.isNone()) {
            sql += column + QStringLiteral(" = NULL");
        } else {
            sql += column + QStringLiteral(" = ?");
            arguments.push_back(value);
        }
    }
    sql += whereText(where, arguments);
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
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                        columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    db.run(sql, arguments);
    return db.lastInsertRowId();
}

int RecordsDatabase::deleteAllRowsNow(const QString& table) {
    SqliteConnection& db = connection();
    checkName(table);
    db.run(QStringLiteral("DELETE FROM ") + table);
    return db.changes();
}

int RecordsDatabase::deleteRowsNow(const QString& table, const ValueMap& where) {
    SqliteConnection& db = connection();
    checkName(table);
    requireWhere(where);
    ValueList arguments;
    const QString sql = QStringLiteral("DELETE FROM ") + table + whereText(where, arguments);
    db.run(sql, arguments);
    return db.changes();
}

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

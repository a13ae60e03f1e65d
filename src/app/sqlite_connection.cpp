/*
 * Wraps one SQLite connection: runs SQL with bound values, turns rows into maps and failures into
 * DatabaseError. run collects what runEach visits, and runEach takes its statement from prepared,
 * binds, steps and resets it. The statement cache, the count of running statements and the
 * transaction depth are shared by the calls, which lets queries and transactions nest.
 * Transactions are savepoints named by depth, so they must end in the reverse of the order in
 * which they began.
 */
#include "app/sqlite_connection.h"

#include <QByteArray>

#include <sqlite3.h>

namespace quenlo::app {

using base::Value;

namespace {

// A cache of prepared statements that grows without bound would leak when callers build many
// distinct texts; past this many the cache starts over.
constexpr std::size_t kMaxCachedStatements = 128;

// `context` is the address of the connection's m_trace, as registered in setStatementTrace; for a
// statement event `p` is the statement itself.
int traceCallback(unsigned type, void* context, void* p, void*) {
    if (type == SQLITE_TRACE_STMT) {
        auto* trace = static_cast<std::function<void(const QString&)>*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
        (*trace)(QString::fromUtf8(sql ? sql : ""));
    }
    return 0;
}

void bindValue(sqlite3* db, sqlite3_stmt* statement, int index, const Value& value) {
    int rc = SQLITE_OK;
    switch (value.type()) {
        case Value::Type::None:
            rc = sqlite3_bind_null(statement, index);
            break;
        case Value::Type::Bool:
            rc = sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
            break;
        case Value::Type::Int:
            rc = sqlite3_bind_int64(statement, index, value.toInt());
            break;
        case Value::Type::Double:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case Value::Type::Text: {
            const QString& text = value.toText();
            // The length is in bytes, two for each UTF-16 unit, so "abc" passes 6.
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the value need not outlive the
            // call.
            rc = sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2),
                                     SQLITE_TRANSIENT);
            break;
        }
        case Value::Type::Bytes: {
            const QByteArray& bytes = value.toBytes();
            rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default:
            throw DatabaseError("Invalid argument " + std::to_string(index) +
                                ": a list, map or handle cannot be stored");
    }
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067,
    // becomes 19, SQLITE_CONSTRAINT.
    if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db), rc & 0xff);
}

Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            // Our files keep text as UTF-8 (SQLite's default): Qt's decoder turns it into UTF-16
            // faster than SQLite's own conversion, and SQLite then keeps no second copy of the
            // value.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // Asked after sqlite3_column_text, so the count is that of the UTF-8 form just
            // fetched. Passing it also keeps text with an embedded NUL whole.
            const int bytes = sqlite3_column_bytes(statement, column);
            return Value(QString::fromUtf8(text, bytes));
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_column_blob(statement, column);
            const int bytes = sqlite3_column_bytes(statement, column);
            return Value(QByteArray(static_cast<const char*>(blob), bytes));
        }
        default:
            return Value();
    }
}

// Clears a statement's bindings and state on every exit path, so a cached statement never holds
// a read lock or the previous call's values.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteConnection::StatementDeleter::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// SQLITE_OPEN_NOMUTEX leaves out SQLite's own lock on the connection, so keeping it to one thread
// is up to the callers.
SqliteConnection::SqliteConnection(const QString& filePath) {
    const QByteArray path = filePath.toUtf8();
    const int rc =
        sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which must be closed. The message is copied
        // first because it belongs to that handle; with no handle, the text comes from the result
        // code alone.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(message + " (" + path.toStdString() + ")", rc & 0xff);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection() {
    // Members are destroyed after this body, so without the clear the cached statements would
    // outlive the close call and SQLite would keep the connection open until the last was
    // finalized.
    m_statements.clear();
    if (m_db) sqlite3_close_v2(m_db);
}

void SqliteConnection::fail(const char* what) const {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(m_db),
                        sqlite3_extended_errcode(m_db) & 0xff);
}

void SqliteConnection::execute(const QString& sql) {
    char* error = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        // sqlite3_exec allocates this text and the caller must free it, hence the copy into
        // `message` first.
        sqlite3_free(error);
        throw DatabaseError(message, rc & 0xff);
    }
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql, StatementPtr& owned) {
    const auto it = m_statements.find(sql);
    // Busy means stepped but neither finished nor reset. Reusing such a statement would disturb
    // the outer query that is still reading its rows.
    if (it != m_statements.end() && !sqlite3_stmt_busy(it->second.get())) return it->second.get();
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK)
        fail("prepare");
    // SQLite accepts blank or comment-only text without an error but gives no statement.
    if (!statement) throw DatabaseError("empty statement");
    if (it != m_statements.end()) {
        // The cache slot for this text is taken by the running statement, so the new one belongs
        // to the caller and is finalized when runEach ends.
        owned.reset(statement);
        return statement;
    }
    // Starting the cache over never finalizes a statement that is still running.
    if (m_statements.size() >= kMaxCachedStatements && m_running == 0) m_statements.clear();
    m_statements.emplace(sql, StatementPtr(statement));
    return statement;
}

SqlRows SqliteConnection::run(const QString& sql, const base::ValueList& arguments) {
    SqlRows rows;
    // The row is copied because runEach overwrites the same one for the next result.
    runEach(sql, arguments, [&rows](const SqlRow& row) { rows.push_back(row); });
    return rows;
}

void SqliteConnection::runEach(const QString& sql, const base::ValueList& arguments,
                               const std::function<void(const SqlRow&)>& visit) {
    // Declared before `reset`, so it is destroyed after it: a statement owned by this call is
    // reset while it still exists, then finalized.
    StatementPtr owned;
    sqlite3_stmt* statement = prepared(sql, owned);
    ResetOnExit reset{statement};
    struct Running {
        int& count;
        explicit Running(int& c) : count(c) { ++count; }
        ~Running() { --count; }
    } running(m_running);
    // SQLite would treat a parameter left unbound as NULL without complaint, so a wrong count is
    // refused before anything runs.
    if (int(arguments.size()) != sqlite3_bind_parameter_count(statement))
        throw DatabaseError("statement takes " +
                            std::to_string(sqlite3_bind_parameter_count(statement)) +
                            " arguments, " + std::to_string(arguments.size()) + " given");
    // SQLite numbers parameters from 1, the list from 0: arguments[0] goes to parameter 1.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        bindValue(m_db, statement, int(i) + 1, arguments[i]);

    const int columns = sqlite3_column_count(statement);
    std::vector<QString> names;
    SqlRow row;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail("step");
        // The names are read and the row's entries made at the first row only; an empty result
        // never calls `visit` and needs neither.
        if (names.empty()) {
            for (int c = 0; c < columns; ++c)
                names.push_back(QString::fromUtf8(sqlite3_column_name(statement, c)));
            for (int c = 0; c < columns; ++c) row.insert(names[c], Value());
        }
        // Same columns every row: values are replaced in place.
        auto entry = row.begin();
        // Values go in by position, not by name, so this relies on the map keeping its entries in
        // the order they were inserted.
        for (int c = 0; c < columns; ++c, ++entry) entry->second = columnValue(statement, c);
        // The visitor may run further queries, even with this same text, and may throw: the guards
        // above still reset the statement and lower the count.
        visit(row);
    }
}

int SqliteConnection::changes() const {
    return sqlite3_changes(m_db);
}

std::int64_t SqliteConnection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

std::int64_t SqliteConnection::pragmaInt(const char* name) {
    const SqlRows rows = run(QStringLiteral("PRAGMA ") + QString::fromUtf8(name));
    if (rows.empty() || rows.front().empty()) return 0;
    return rows.front().begin()->second.intOr(0);
}

bool SqliteConnection::isReadOnly() const {
    return sqlite3_db_readonly(m_db, "main") == 1;
}

void SqliteConnection::copyInto(SqliteConnection& target) {
    // The destination comes first in this call, and SQLite records a failure to start on the
    // destination, which is why the error is read from `target`.
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (backup == nullptr)
        throw DatabaseError(std::string("backup: ") + sqlite3_errmsg(target.m_db),
                            sqlite3_extended_errcode(target.m_db) & 0xff);
    // A page count of -1 copies all remaining pages in one step, so success is SQLITE_DONE, not
    // SQLITE_OK.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Finishing releases the backup and is needed even after a failed step. It does not repeat a
    // busy or locked result from the step, so both codes are checked, the step's first.
    const int rc = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || rc != SQLITE_OK)
        throw DatabaseError(
            std::string("backup: ") + sqlite3_errstr(stepped == SQLITE_DONE ? rc : stepped),
            (stepped == SQLITE_DONE ? rc : stepped) & 0xff);
}

void SqliteConnection::setStatementTrace(std::function<void(const QString&)> trace) {
    m_trace = std::move(trace);
    // SQLite keeps the address of m_trace, not a copy. The connection cannot be copied, so that
    // address holds for its whole life.
    if (m_trace)
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, traceCallback, &m_trace);
    else
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

namespace {
// "SAVEPOINT quenlo_tx<depth>" and its RELEASE and ROLLBACK TO, made once per depth.
struct SavepointTexts {
    QString begin, release, rollback;
};
const SavepointTexts& savepointTexts(int depth) {
    static std::vector<SavepointTexts> texts;
    // Fills the list up to the depth asked for: depth 0 gives "SAVEPOINT quenlo_tx0", a
    // transaction inside it "SAVEPOINT quenlo_tx1".
    while (int(texts.size()) <= depth) {
        const QString name = QStringLiteral("quenlo_tx") + QString::number(texts.size());
        texts.push_back({QStringLiteral("SAVEPOINT ") + name, QStringLiteral("RELEASE ") + name,
                         QStringLiteral("ROLLBACK TO ") + name});
    }
    return texts[std::size_t(depth)];
}
}  // namespace

SqliteConnection::Transaction::Transaction(SqliteConnection& connection)
    : m_connection(connection), m_depth(connection.m_transactionDepth) {
    // A savepoint made outside a transaction starts one, so depth 0 needs no BEGIN. The depth
    // rises only once this has succeeded; if it throws, the count is unchanged.
    m_connection.run(savepointTexts(m_depth).begin);
    ++m_connection.m_transactionDepth;
}

SqliteConnection::Transaction::~Transaction() {
    if (m_done) return;
    --m_connection.m_transactionDepth;
    try {
        m_connection.run(savepointTexts(m_depth).rollback);
        // ROLLBACK TO undoes the changes but leaves the savepoint open; the release removes it
        // and, at depth 0, ends the transaction.
        m_connection.run(savepointTexts(m_depth).release);
    } catch (const DatabaseError&) {
        // A failed rollback leaves SQLite's own automatic rollback in place; nothing more to do.
    }
}

void SqliteConnection::Transaction::commit() {
    m_connection.run(savepointTexts(m_depth).release);
    // Set only after the release succeeds: if that throws, the destructor still rolls back and
    // lowers the depth.
    m_done = true;
    --m_connection.m_transactionDepth;
}

}  // namespace quenlo::app

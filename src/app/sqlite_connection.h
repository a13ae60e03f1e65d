#pragma once

#include "base/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quenlo::app {

// An error reported by SQLite (or a value that SQLite cannot store); what() is SQLite's message.
// code() is SQLite's primary result code (SQLITE_CORRUPT, SQLITE_FULL, ...), 0 for an error of
// our own (a malformed request).
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = 0)
        : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// One row of a result: column name to value, in the statement's column order. Integers come back
// as int64, reals as double, text as text, blobs as bytes, NULL as none.
using SqlRow = base::ValueMap;
using SqlRows = std::vector<SqlRow>;

// The RAII owner of one SQLite connection and its prepared statements.
//
// Thread: the thread that opened it, only. Every call runs to completion before it returns; there
// is no background work. Failures throw DatabaseError and leave the connection usable.
class SqliteConnection {
public:
    // Opens (creating when missing) the database file. Throws DatabaseError.
    explicit SqliteConnection(const QString& filePath);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements without arguments or results (schema, pragmas).
    void execute(const QString& sql);
    // Runs one statement with its arguments bound in order and gives the rows it yields. The
    // statement is prepared once per distinct text and kept for later calls.
    SqlRows run(const QString& sql, const base::ValueList& arguments = {});
    // The same, handing each row to `visit` as it comes instead of collecting them (the row is
    // reused for the next one).
    void runEach(const QString& sql, const base::ValueList& arguments,
                 const std::function<void(const SqlRow&)>& visit);
    // Rows changed by the last insert, update or delete.
    int changes() const;
    // Rowid of the last inserted row.
    std::int64_t lastInsertRowId() const;
    // Value of a pragma that answers one integer ("user_version").
    std::int64_t pragmaInt(const char* name);

    // Whether SQLite opened the main database read-only (a file the process may not write).
    bool isReadOnly() const;
    // Copies the whole main database of this connection into `target`'s, replacing what it held
    // (SQLite's online backup). Throws DatabaseError.
    void copyInto(SqliteConnection& target);

    // Called with the text of every statement as it starts (placeholders, not values), for
    // tests that check what is sent. Empty function: off.
    void setStatementTrace(std::function<void(const QString&)> trace);

    // A transaction over this connection: begun when made, rolled back when destroyed unless
    // committed. Nests (inner ones are savepoints).
    class Transaction {
    public:
        explicit Transaction(SqliteConnection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        SqliteConnection& m_connection;
        int m_depth;
        bool m_done = false;
    };

    sqlite3* handle() const { return m_db; }

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    // The cached statement for the text, or, while that one is running (a query made from inside
    // a row visitor), a fresh one that `owned` keeps for the call.
    sqlite3_stmt* prepared(const QString& sql, StatementPtr& owned);
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db = nullptr;
    std::unordered_map<QString, StatementPtr> m_statements;
    std::function<void(const QString&)> m_trace;
    int m_transactionDepth = 0;
    int m_running = 0;  // statements between their first step and their reset
};

}  // namespace quenlo::app

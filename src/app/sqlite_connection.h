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
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // Rows changed by the last insert, update or delete.
    int changes() const;
    // Rowid of the last inserted row.
    std::int64_t lastInsertRowId() const;
    // Value of a pragma that answers one integer ("user_version").
    std::int64_t pragmaInt(const char* name);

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
        QString m_name;
        bool m_done = false;
    };

    sqlite3* handle() const { return m_db; }

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    sqlite3_stmt* prepared(const QString& sql);
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db = nullptr;
    std::unordered_map<QString, StatementPtr> m_statements;
    std::function<void(const QString&)> m_trace;
    int m_transactionDepth = 0;
};

}  // namespace quenlo::app

#include "app/script_storage_rows.h"

namespace quenlo::app {

namespace {
const QString kKeyColumn = QStringLiteral("k");
const QString kValueColumn = QStringLiteral("v");
const QString kTable = QString::fromLatin1(kJsStorageTable);
}  // namespace

QCoro::Task<std::optional<QString>> RecordsStorageRows::storedValue(QString key) {
    const QStringList columns{kValueColumn};
    const base::ValueMap where{{kKeyColumn, key}};
    const SqlRows rows = co_await m_database.queryTable(kTable, columns, where);
    if (rows.empty()) co_return std::nullopt;
    const base::Value& value = rows.front().at(kValueColumn);
    // The column is text, so the database hands back what was stored as text.
    co_return value.isText() ? value.toText() : QString();
}

QCoro::Task<void> RecordsStorageRows::storeValue(QString key, base::Value value) {
    const base::ValueMap where{{kKeyColumn, key}};
    const base::ValueMap row{{kKeyColumn, key}, {kValueColumn, std::move(value)}};
    // The lookup and the write are one transaction with no suspension between them: another
    // store of the same key cannot find the key missing too and insert a second row.
    auto transaction = m_database.transaction();
    if (!m_database.queryTableNow(kTable, {kKeyColumn}, where).empty())
        m_database.updateRowsNow(kTable, row, where);
    else
        m_database.insertRowNow(kTable, row);
    transaction->commit();
    co_return;
}

QCoro::Task<void> RecordsStorageRows::deleteValue(QString key) {
    const base::ValueMap where{{kKeyColumn, key}};
    co_await m_database.deleteRows(kTable, where);
}

}  // namespace quenlo::app

#pragma once

#include "app/records_database.h"
#include "script/api_local.h"

namespace quenlo::app {

// The script storage table `js_storage` of the records database, for the `local` script global.
// UI thread, with the database it is given (which must outlive it).
class RecordsStorageRows : public script::ScriptStorageRows {
public:
    explicit RecordsStorageRows(RecordsDatabase& database) : m_database(database) {}

    QCoro::Task<std::optional<QString>> storedValue(QString key) override;
    QCoro::Task<void> storeValue(QString key, base::Value value) override;
    QCoro::Task<void> deleteValue(QString key) override;

private:
    RecordsDatabase& m_database;
};

}  // namespace quenlo::app

#pragma once

// The `local` global: small values kept by key in the records database's `js_storage` table, and
// whole texts kept as files in the folder "js_storage" under the documents folder.

#include "base/value.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quenlo::script {

// The rows of `js_storage` as local storage uses them; the app implements it over its records
// database. UI worker. Failures are thrown (the database's errors).
class ScriptStorageRows {
public:
    virtual ~ScriptStorageRows() = default;
    // The value of the first row of the key, or none.
    virtual QCoro::Task<std::optional<QString>> storedValue(QString key) = 0;
    // Updates every row of the key, or inserts one when it has none. The lookup and the write are
    // one transaction, so two overlapping stores of a new key leave one row.
    virtual QCoro::Task<void> storeValue(QString key, base::Value value) = 0;
    virtual QCoro::Task<void> deleteValue(QString key) = 0;
};

// The storage key: the text forms of scope and name joined by "_".
QString storageKey(const base::Value& scope, const base::Value& name);

// A storage file name cleaned so that it names one file directly inside the folder: ":" removed,
// "\" made "/", "/" made "_", ".." made "_", blanks removed, white space trimmed. Throws a
// ScriptError for a name that cleans to "" or ".".
QString cleanStorageFileName(const QString& name);

// "<documents>/js_storage/<cleaned name>".
QString storageFilePath(const QString& documentsDirectory, const QString& name);

// Sets `local` {get, set, del, read, write, remove} through the globalSetter: functions that stay
// on the UI worker (rows and documentsDirectory are used there), so every member gives the script
// a promise. `rows` must outlive the script host. "write" creates the folder when it is missing.
QCoro::Task<void> installLocalStorage(base::Value globalSetter, ScriptStorageRows& rows,
                                      QString documentsDirectory);

}  // namespace quenlo::script

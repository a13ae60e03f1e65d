#pragma once

// The settings that the site runtime reads and writes (the configuration address and its
// history, the search exclusion lists), reached through this narrow edge: the app hands over its
// settings store behind it, a test a store of its own. UI worker only; the object must outlive
// every call that was given it.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace quenlo::runtime {

class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;
    // The text stored under the key, or `fallback` when none is stored. Fails as the store fails.
    virtual QCoro::Task<QString> readText(QString key, QString fallback) = 0;
    // Stores the text under the key. Fails as the store fails.
    virtual QCoro::Task<void> writeText(QString key, QString value) = 0;
};

// The texts of a setting stored as a JSON array (each element in its text form); a stored value
// that is not a JSON array reads as empty and is logged at error level under the setting's key.
QStringList decodeStoredTextList(const QString& key, const QString& stored);

}  // namespace quenlo::runtime

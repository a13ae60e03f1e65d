#pragma once

#include "app/settings_keys.h"
#include "base/value.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <concepts>
#include <cstdint>

namespace quenlo::app {

class RecordsDatabase;

// Typed key-value settings in the `app_pref` table: one row per key, the value stored as text
// behind its type tag ("0:" text, "1:" truth value, "2:" integer, "3:" real number).
//
// Thread: the UI thread, with the RecordsDatabase it is given (not owned; must outlive it).
// Every read and write is one transaction run to completion before its task is returned, so a
// read-then-write of one key never interleaves with another write and each key keeps one row.
//
// Failures (as failed tasks): TypeError for a value to write that is not text, bool, integer or
// real (nothing is written); DatabaseError when the database is not open or SQLite fails.
// Nothing is retried. A stored text that does not read as the type asked for (a tag that is not
// a digit, a payload that does not parse, a value of another type) is no failure: the read gives
// the default, the row stays as it is until the key is written, and the first such read of a key
// logs one error naming it.
class SettingsStore {
public:
    explicit SettingsStore(RecordsDatabase& database);

    // Stores the value under the key; its own kind decides the tag (an int64 is written "2:",
    // a double "3:", whatever the key's table type).
    QCoro::Task<void> writeSetting(const QString& key, const base::Value& value);
    QCoro::Task<void> writeSetting(SettingKey key, const base::Value& value);

    // The stored value converted by its tag, or `fallback` unchanged (unchecked) when there is no
    // row, the stored text is empty, its tag is not 0 to 3 or it does not read as `type`.
    QCoro::Task<base::Value> readSetting(SettingType type, const QString& key,
                                         const base::Value& fallback);
    // The same with the key's table type and default.
    QCoro::Task<base::Value> readSetting(SettingKey key);

    // Typed reads: T is QString, bool, an integer type or double.
    template <class T>
    QCoro::Task<T> readSetting(QString key, T fallback);
    template <class T>
    QCoro::Task<T> readSetting(SettingKey key, T fallback) {
        return readSetting<T>(settingName(key), std::move(fallback));
    }

    // The three settings kept in memory for the whole process. Start-up loads them; a setter
    // changes the value at once and starts its write without waiting (a failed write is logged).
    int orientationSetting() const { return m_orientation; }
    bool seekSpuSetting() const { return m_seekSpu; }
    bool autoCleanCacheSetting() const { return m_autoCleanCache; }
    void setOrientationSetting(int index);
    void setSeekSpuSetting(bool flag);
    void setAutoCleanCacheSetting(bool flag);

private:
    RecordsDatabase& m_database;
    int m_orientation = 1;           // UI thread only
    bool m_seekSpu = true;           // UI thread only
    bool m_autoCleanCache = true;    // UI thread only
    QSet<QString> m_unreadableKeys;  // keys whose unreadable row was logged; UI thread only
};

// The stored text of a value ("2:15", "3:20.0", "1:true", "0:..."). Throws TypeError for a value
// of another kind.
QString encodeSettingValue(const base::Value& value);
// The value of a stored text under the read rules above (`fallback` for empty text or an unknown
// tag). Throws FormatError or TypeError.
base::Value decodeSettingValue(SettingType type, const QString& stored,
                               const base::Value& fallback);
// The shortest text that reads back to the same double, always with a point or an exponent.
QString realSettingText(double value);

template <class T>
QCoro::Task<T> SettingsStore::readSetting(QString key, T fallback) {
    static_assert(std::same_as<T, QString> || std::same_as<T, bool> || std::integral<T> ||
                      std::same_as<T, double>,
                  "settings are text, bool, integer or real");
    if constexpr (std::same_as<T, QString>) {
        const base::Value v = co_await readSetting(SettingType::Text, key, base::Value(fallback));
        co_return v.toText();
    } else if constexpr (std::same_as<T, bool>) {
        const base::Value v = co_await readSetting(SettingType::Bool, key, base::Value(fallback));
        co_return v.toBool();
    } else if constexpr (std::integral<T>) {
        const base::Value v = co_await readSetting(SettingType::Int, key,
                                                   base::Value(static_cast<long long>(fallback)));
        co_return T(v.toInt());
    } else {
        const base::Value v = co_await readSetting(SettingType::Real, key, base::Value(fallback));
        co_return v.toDouble();
    }
}

}  // namespace quenlo::app

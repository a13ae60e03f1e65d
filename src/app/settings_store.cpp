/*
 * Turns typed settings into tagged text and back, and keeps that text in one table of the records
 * database. A write goes through encodeSettingValue and then a single transaction; a read takes
 * the row through storedText and decodeSettingValue, and a text that fails to decode ends in the
 * caller's default. m_unreadableKeys links the two directions: a failed read adds its key and a
 * write clears it. The setters at the end change a member first and then start the same write.
 */
#include "app/settings_store.h"

#include "app/app_errors.h"
#include "app/detached_task.h"
#include "app/records_database.h"
#include "base/app_log.h"

#include <QLocale>

#include <cmath>

namespace quenlo::app {

using base::Value;
using base::ValueMap;

namespace {

const QString kTable = QString::fromLatin1(kAppPrefTable);
const QString kKeyColumn = QStringLiteral("k");
const QString kValueColumn = QStringLiteral("v");

const char* typeName(SettingType type) {
    switch (type) {
        case SettingType::Text:
            return "text";
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "int";
        case SettingType::Real:
            return "double";
    }
    return "?";
}

// There is no conversion between kinds: an integer does not pass for a real number, so a stored
// "2:20" read as Real is refused and the reader gets its default.
bool hasType(const Value& v, SettingType type) {
    switch (type) {
        case SettingType::Text:
            return v.isText();
        case SettingType::Bool:
            return v.isBool();
        case SettingType::Int:
            return v.isInt();
        case SettingType::Real:
            return v.isDouble();
    }
    return false;
}

// A column value may come back as a number, which is turned into text for the decoder. Any other
// kind becomes an empty string, which decodeSettingValue answers with the fallback.
QString storedText(const Value& v) {
    if (v.isText()) return v.toText();
    if (v.isInt()) return QString::number(v.toInt());
    if (v.isDouble()) return realSettingText(v.toDouble());
    return {};
}

double parseReal(const QString& payload, bool* ok) {
    if (payload == QLatin1String("NaN")) return *ok = true, std::nan("");
    if (payload == QLatin1String("Infinity")) return *ok = true, HUGE_VAL;
    if (payload == QLatin1String("-Infinity")) return *ok = true, -HUGE_VAL;
    return payload.toDouble(ok);
}

}  // namespace

QString realSettingText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Zero needs its own test, as it lies below 1e-6 and would otherwise take the exponent form.
    // 20 gives "20" and then "20.0", 0.5 stays "0.5", and 1e21 already belongs to the exponent
    // form.
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
        return text;
    }
    // Exponent form without the exponent's leading zeros ("1e-7", "1e+21").
    QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    // Starts past the "e" and the sign. In "1e-07" that is index 3: the zero there is removed and
    // the loop ends at "1e-7", since its bound keeps the last digit.
    qsizetype digits = e + 2;
    while (digits < text.size() - 1 && text[digits] == QLatin1Char('0')) text.remove(digits, 1);
    return text;
}

QString encodeSettingValue(const Value& value) {
    switch (value.type()) {
        case Value::Type::Text:
            return QStringLiteral("0:") + value.toText();
        case Value::Type::Bool:
            return value.toBool() ? QStringLiteral("1:true") : QStringLiteral("1:false");
        case Value::Type::Int:
            return QStringLiteral("2:") + QString::number(value.toInt());
        case Value::Type::Double:
            return QStringLiteral("3:") + realSettingText(value.toDouble());
        default:
            throw TypeError(QStringLiteral("A setting must be a text, bool, int or double"));
    }
}

Value decodeSettingValue(SettingType type, const QString& stored, const Value& fallback) {
    // An empty text setting does not end here: it is stored as "0:" and comes back as an empty
    // text, not as the fallback.
    if (stored.isEmpty()) return fallback;
    const QChar tagChar = stored[0];
    if (tagChar < QLatin1Char('0') || tagChar > QLatin1Char('9'))
        throw FormatError(QStringLiteral("Invalid setting tag in \"%1\"").arg(stored));
    const int tag = tagChar.unicode() - '0';
    // Skips the tag and the character after it without looking at that one. "2:15" gives tag 2 and
    // payload "15"; a bare "2" gives an empty payload, which then fails to parse as a number.
    const QString payload = stored.mid(2);
    Value result;
    bool ok = true;
    switch (tag) {
        case 0:
            result = Value(payload);
            break;
        case 1:
            result = Value(payload == QLatin1String("true"));
            break;
        case 2:
            result = Value(static_cast<long long>(payload.toLongLong(&ok, 10)));
            break;
        case 3:
            result = Value(parseReal(payload, &ok));
            break;
        default:
            // Tags 4 to 9 leave before the two checks below, so they give the fallback without an
            // exception and readSetting logs nothing.
            return fallback;
    }
    if (!ok) throw FormatError(QStringLiteral("Invalid setting value \"%1\"").arg(stored));
    if (!hasType(result, type))
        throw TypeError(QStringLiteral("Setting \"%1\" is not a %2")
                            .arg(stored, QString::fromLatin1(typeName(type))));
    return result;
}

SettingsStore::SettingsStore(RecordsDatabase& database) : m_database(database) {}

QCoro::Task<void> SettingsStore::writeSetting(const QString& key, const Value& value) {
    // Encoded before the transaction opens, so a value of an unsupported kind fails without
    // touching the database.
    const QString encoded = encodeSettingValue(value);
    // The lookup and the write are one transaction: no other write of the key can come between.
    auto transaction = m_database.transaction();
    const ValueMap where{{kKeyColumn, key}};
    const ValueMap row{{kKeyColumn, key}, {kValueColumn, encoded}};
    if (!m_database.queryTableNow(kTable, {kValueColumn}, where).empty())
        m_database.updateRowsNow(kTable, row, where);
    else
        m_database.insertRowNow(kTable, row);
    transaction->commit();
    m_unreadableKeys.remove(key);
    co_return;
}

// The name is a temporary passed by reference. That works because the overload above has no
// suspension point and is done with both references before it returns; a co_await added there
// would need copies.
QCoro::Task<void> SettingsStore::writeSetting(SettingKey key, const Value& value) {
    return writeSetting(settingName(key), value);
}

QCoro::Task<Value> SettingsStore::readSetting(SettingType type, const QString& key,
                                              const Value& fallback) {
    // The query stands outside the try block, so a database failure reaches the caller through the
    // task instead of being taken for an unreadable row.
    const auto rows = m_database.queryTableNow(kTable, {kValueColumn}, {{kKeyColumn, key}});
    const QString stored = rows.empty() ? QString() : storedText(rows.front().at(kValueColumn));
    QString problem;
    try {
        co_return decodeSettingValue(type, stored, fallback);
    } catch (const FormatError& e) {
        problem = QString::fromUtf8(e.what());
    } catch (const TypeError& e) {
        problem = QString::fromUtf8(e.what());
    }
    // A row that does not read as its type (a hand edit, an older build) must not stop whoever
    // reads it: the default stands in, and the row stays as it is until the key is written
    // again. Said once per key, not at every read.
    if (!m_unreadableKeys.contains(key)) {
        m_unreadableKeys.insert(key);
        base::logWarning(
            QStringLiteral("setting \"%1\" unreadable, its default is used: %2").arg(key, problem));
    }
    co_return fallback;
}

QCoro::Task<Value> SettingsStore::readSetting(SettingKey key) {
    return readSetting(settingSpec(key).type, settingName(key), settingDefault(key));
}

void SettingsStore::setOrientationSetting(int index) {
    // The member changes before the write starts, so orientationSetting() gives the new index even
    // if the write fails.
    m_orientation = index;
    runDetached(writeSetting(SettingKey::Orientation, Value(index)),
                QStringLiteral("write orientation"));
}

void SettingsStore::setSeekSpuSetting(bool flag) {
    m_seekSpu = flag;
    runDetached(writeSetting(SettingKey::SeekSpu, Value(flag)), QStringLiteral("write seek_spu"));
}

void SettingsStore::setAutoCleanCacheSetting(bool flag) {
    m_autoCleanCache = flag;
    runDetached(writeSetting(SettingKey::AutoCleanCache, Value(flag)),
                QStringLiteral("write auto_clean_cache"));
}

}  // namespace quenlo::app

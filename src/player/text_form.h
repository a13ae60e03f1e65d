#pragma once

#include "base/value.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlo::player {

// The printable forms the player's records use: absent values as null, truth values as true or
// false, reals always with a decimal point (100.0), lists as [a, b], maps as {key: value}.
QString formatReal(double value);
QString formatDuration(std::chrono::microseconds value);
QString formatValue(const base::Value& value);
QString formatMap(const base::ValueMap& map);

inline QString formatField(const QString& v) {
    return v;
}
inline QString formatField(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString formatField(std::int64_t v) {
    return QString::number(v);
}
inline QString formatField(int v) {
    return QString::number(v);
}
inline QString formatField(double v) {
    return formatReal(v);
}
inline QString formatField(std::chrono::microseconds v) {
    return formatDuration(v);
}
inline QString formatField(const base::ValueMap& v) {
    return formatMap(v);
}
inline QString formatField(const QStringList& v) {
    return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}
template <class T>
QString formatField(const std::optional<T>& v) {
    return v ? formatField(*v) : QStringLiteral("null");
}
// Records print through their own toText().
template <class T>
requires requires(const T& t) {
    t.toText();
}
QString formatField(const T& v) {
    return v.toText();
}
template <class T>
QString formatField(const std::vector<T>& list) {
    QStringList parts;
    for (const auto& item : list) parts << formatField(item);
    return formatField(parts);
}

}  // namespace quenlo::player

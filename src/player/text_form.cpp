#include "player/text_form.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quenlo::player {

QString formatReal(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

// H:MM:SS.ffffff, the whole microseconds kept.
QString formatDuration(std::chrono::microseconds value) {
    auto us = value.count();
    const bool negative = us < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(us) : std::uint64_t(us);
    const auto hours = magnitude / 3600000000ULL;
    const auto minutes = magnitude / 60000000ULL % 60;
    const auto seconds = magnitude / 1000000ULL % 60;
    const auto micros = magnitude % 1000000ULL;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QString formatMap(const base::ValueMap& map) {
    QStringList parts;
    for (const auto& [key, value] : map) parts << key + QStringLiteral(": ") + formatValue(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString formatValue(const base::Value& value) {
    using Type = base::Value::Type;
    switch (value.type()) {
        case Type::None:
            return QStringLiteral("null");
        case Type::Bool:
            return formatField(value.toBool());
        case Type::Int:
            return QString::number(value.toInt());
        case Type::Double:
            return formatReal(value.toDouble());
        case Type::Text:
            return value.toText();
        case Type::Bytes:
            return QString::fromLatin1(value.toBytes().toHex());
        case Type::List: {
            QStringList parts;
            for (const auto& item : value.toList()) parts << formatValue(item);
            return formatField(parts);
        }
        case Type::Map:
            return formatMap(value.toMap());
        case Type::Handle:
            return value.toHandle() ? value.toHandle()->kind() : QStringLiteral("null");
    }
    return QStringLiteral("null");
}

}  // namespace quenlo::player

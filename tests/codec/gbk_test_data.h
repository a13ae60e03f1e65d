#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>

namespace quenlo::codec::testing {

// Bytes and texts written as numbers, so that cases can hold lone surrogates and any byte.
inline QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

inline QString unitsOf(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

// Readable forms for comparisons, so that a failure shows the bytes and code units: "61 d6 d0"
// and "0061 4e2d".
inline std::string hexOf(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

inline std::string hexOf(const QString& text) {
    QStringList units;
    for (QChar c : text)
        units.append(QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    return units.join(QLatin1Char(' ')).toStdString();
}

// The 80 codes FE50-FEA0 without trail 0x7F; the n-th is also written for U+E815 + n.
inline int feAliasCode(int n) {
    return 0xFE50 + n + (n >= 0x2F ? 1 : 0);
}

}  // namespace quenlo::codec::testing

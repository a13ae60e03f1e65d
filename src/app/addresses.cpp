#include "app/addresses.h"

#include "app/app_errors.h"

namespace quenlo::app {

QRegularExpression compileAdPattern(const QString& text) {
    QRegularExpression pattern(text);
    if (!pattern.isValid())
        throw FormatError(
            QStringLiteral("Invalid ad pattern \"%1\": %2").arg(text, pattern.errorString()));
    return pattern;
}

QString maskedAddress(const QString& address) {
    const QRegularExpressionMatch match = basicAuthUrlPattern().match(address);
    if (!match.hasMatch()) return address;
    return match.captured(1) + match.captured(2) + QStringLiteral(":***@") + match.captured(4);
}

QString shownAddress(const QString& address) {
    const QString masked = maskedAddress(address);
    if (masked.size() <= kShownAddressLength) return masked;
    qsizetype cut = kShownAddressLength;
    if (masked[cut - 1].isHighSurrogate()) --cut;
    return masked.left(cut) + QChar(0x2026);
}

}  // namespace quenlo::app

/*
 * Compiles ad patterns and hides or restores the password in basic-auth addresses. Masking and
 * unmasking split an address with the same pattern, whose groups 2 and 3 hold user and password.
 * Shortening for display works on the masked form.
 */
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

QString unmaskedAddress(const QString& entered, const QString& stored) {
    const QString trimmed = entered.trimmed();
    // Also covers a stored address without a password, whose masked form is the address itself.
    if (trimmed == maskedAddress(stored)) return stored;
    const QRegularExpressionMatch typed = basicAuthUrlPattern().match(trimmed);
    if (!typed.hasMatch() || typed.captured(3) != QLatin1String("***")) return entered;
    const QRegularExpressionMatch kept = basicAuthUrlPattern().match(stored);
    if (!kept.hasMatch() || kept.captured(2) != typed.captured(2)) return entered;
    return typed.captured(1) + typed.captured(2) + QLatin1Char(':') + kept.captured(3) +
           QLatin1Char('@') + typed.captured(4);
}

QString shownAddress(const QString& address) {
    const QString masked = maskedAddress(address);
    if (masked.size() <= kShownAddressLength) return masked;
    qsizetype cut = kShownAddressLength;
    // The last unit kept is at cut - 1: a high surrogate at 255 has its other half at 256, so the
    // cut moves to 255.
    if (masked[cut - 1].isHighSurrogate()) --cut;
    return masked.left(cut) + QChar(0x2026);
}

}  // namespace quenlo::app

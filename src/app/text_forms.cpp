/*
 * Turns text into an MD5 hex digest, a form that can wrap after each character, or a colour.
 */
#include "app/text_forms.h"

#include "app/app_errors.h"

#include "crypto/digest.h"

namespace quenlo::app {

QString textMd5Hex(const QString& text) {
    return crypto::md5Hex(text.toUtf8());
}

QString insertZeroWidthSpaces(const QString& text) {
    if (text.isEmpty()) return text;
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // A surrogate pair is one character and must not be split: "a" plus an emoji, three units,
        // becomes five.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out += text[++i];
        out += QChar(0x200B);
    }
    return out;
}

QColor parseHexColor(const QString& text) {
    QString digits = text;
    digits.remove(QStringLiteral("0x"));
    bool ok = false;
    const qlonglong value = digits.trimmed().toLongLong(&ok, 16);
    if (!ok) return QColor::fromRgba(0xFF000000u);
    // The top byte is alpha: "0xFF336699" gives opaque 336699. Text that does not parse has
    // already returned opaque black.
    return QColor::fromRgba(QRgb(quint32(quint64(value) & 0xFFFFFFFFu)));
}

}  // namespace quenlo::app

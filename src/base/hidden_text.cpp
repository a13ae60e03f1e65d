/*
 * Turns short texts into URL-safe base64 of their XORed UTF-8 bytes and back. Encoding takes a
 * given key or the default one; decoding undoes only the default, and evens out alphabet and
 * padding before it unscrambles. Input that either direction rejects ends in a StateError.
 */
#include "base/hidden_text.h"

#include "base/errors.h"
#include "base/text_bytes.h"

#include <QByteArray>

namespace quenlo::base {

namespace {

// XOR with the same key undoes itself, so this serves both directions. The key must not be empty,
// as its size is a divisor; with 3 key bytes, data byte 4 meets key byte 1.
QByteArray scramble(const QByteArray& data, const QByteArray& key) {
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) out[i] = char(data[i] ^ key[i % key.size()]);
    return out;
}

bool isWellFormedUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
            // Steps over the low half of a checked pair, which would otherwise count as a lone
            // one.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Built at each call from two fixed texts, as the scrambled form of the first under the second.
QByteArray defaultKey() {
    static const QString kSeed =
        QString::fromUtf8("\xe6\x98\xa5\xe6\xb1\x9f\xe8\x8a\xb1\xe6\x9c\x88");
    static const QString kSeedKey =
        QString::fromUtf8("\xe5\xb1\xb1\xe9\xab\x98\xe6\xb0\xb4\xe9\x95\xbf");
    // The key passed here is not empty, so the call does not come back to defaultKey().
    return encodeHiddenText(kSeed, kSeedKey).toUtf8();
}

}  // namespace

QString encodeHiddenText(const QString& text, const QString& key) {
    const QByteArray keyBytes = key.isEmpty() ? defaultKey() : key.toUtf8();
    if (text.isEmpty()) return text;
    if (!isWellFormedUtf16(text) || !isWellFormedUtf16(key))
        throw StateError(QStringLiteral("eec string"));
    const QByteArray out = scramble(text.toUtf8(), keyBytes);
    return QString::fromLatin1(
        out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString decodeHiddenText(const QString& hidden) {
    const QByteArray keyBytes = defaultKey();
    if (hidden.isEmpty()) return hidden;
    QByteArray text = hidden.toLatin1();
    if (hidden.size() != text.size()) throw StateError(QStringLiteral("dec string"));
    text.replace('+', '-').replace('/', '_');
    while (text.endsWith('=')) text.chop(1);
    // Four characters carry three bytes; a single one left over holds 6 bits, less than a byte.
    // Leftovers of 2 or 3 are padded below.
    if (text.size() % 4 == 1) throw StateError(QStringLiteral("dec string"));
    while (text.size() % 4 != 0) text.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw StateError(QStringLiteral("dec string"));
    const std::optional<QString> plain = decodeUtf8Strict(scramble(*decoded, keyBytes));
    if (!plain) throw StateError(QStringLiteral("dec string"));
    return *plain;
}

}  // namespace quenlo::base

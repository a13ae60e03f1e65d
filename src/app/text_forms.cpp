#include "app/text_forms.h"

#include "app/app_errors.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <openssl/evp.h>

namespace quenlo::app {

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString textMd5Hex(const QString& text) {
    const QByteArray data = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), std::size_t(data.size()), digest, &length, EVP_md5(),
                   nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString randomAlphanumeric(int n) {
    return randomAlphanumeric(n, *QRandomGenerator::system());
}

QString randomAlphanumeric(int n, QRandomGenerator& generator) {
    static constexpr char kLetters[] =
        "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
    static_assert(sizeof(kLetters) - 1 == 62);
    QString out;
    if (n < 1) return out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out += QLatin1Char(kLetters[generator.bounded(62)]);
    return out;
}

QString decodeScriptBytes(const QByteArray& bytes) {
    if (bytes.size() > 4 && bytes.startsWith("MVQO"))
        return QStringLiteral("//bb") + QString::fromLatin1(bytes.toBase64());
    std::optional<QString> text = decodeUtf8Strict(bytes);
    if (!text) throw FormatError(QStringLiteral("Script bytes are not valid UTF-8"));
    return *text;
}

QString base64OfText(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString insertZeroWidthSpaces(const QString& text) {
    if (text.isEmpty()) return text;
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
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
    return QColor::fromRgba(QRgb(quint32(quint64(value) & 0xFFFFFFFFu)));
}

}  // namespace quenlo::app

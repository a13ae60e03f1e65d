#include "base/text_bytes.h"

#include "base/errors.h"

#include <QRandomGenerator>
#include <QStringDecoder>

namespace quenlo::base {

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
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

std::optional<QString> percentDecodeComponent(const QString& text) {
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return decodeUtf8Strict(out);
}

}  // namespace quenlo::base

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

}  // namespace quenlo::base

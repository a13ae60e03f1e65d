/*
 * Decodes base64 text strictly, refusing characters above 0x7F before the narrowing to Latin-1 and
 * leaving other errors to Qt.
 */
#include "crypto/base64_text.h"

namespace quenlo::crypto {

std::optional<QByteArray> decodeBase64(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f) return std::nullopt;
    auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::move(result.decoded);
}

}  // namespace quenlo::crypto

/*
 * Runs a one-shot EVP_Digest with the MD5 from the shared library context and turns the raw bytes
 * into hexadecimal text.
 */
#include "crypto/digest.h"

#include "crypto/crypto_error.h"
#include "crypto/library_context.h"

#include <openssl/evp.h>

#include <QByteArray>

namespace quenlo::crypto {

QString md5Hex(QByteArrayView data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), std::size_t(data.size()), digest, &length, fetchDigest("MD5"),
                   nullptr) != 1)
        throw CryptoError(QStringLiteral("MD5 failed"));
    // Only length bytes of the buffer are filled: 16, hence 32 digits.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace quenlo::crypto

/*
 * Wraps an OpenSSL ECB context as a plain block function for the modes built on top of it. The
 * constructor picks the cipher from name and key length, fixes the direction and turns padding
 * off; processBlocks then feeds whole blocks through that one context. ECB carries nothing from
 * block to block, so separate calls give the same bytes as one long call.
 */
#include "crypto/block_cipher.h"

#include "crypto/crypto_error.h"
#include "crypto/library_context.h"

#include <climits>

namespace quenlo::crypto {

namespace {

// The key length alone selects the variant, so a length outside the cases throws here, before the
// key is used.
const EVP_CIPHER* ecbCipherFor(QStringView name, qsizetype keyLength) {
    if (name == u"AES") {
        switch (keyLength) {
            case 16:
                return fetchCipher("AES-128-ECB");
            case 24:
                return fetchCipher("AES-192-ECB");
            case 32:
                return fetchCipher("AES-256-ECB");
        }
        throw CryptoError(QStringLiteral("Invalid AES key length: %1 bytes").arg(keyLength));
    }
    if (name == u"DESede") {
        switch (keyLength) {
            case 16:
                return fetchCipher("DES-EDE-ECB");
            case 24:
                return fetchCipher("DES-EDE3-ECB");
        }
        throw CryptoError(QStringLiteral("Invalid DESede key length: %1 bytes").arg(keyLength));
    }
    throw CryptoError(QStringLiteral("Unknown block cipher: %1").arg(name));
}

}  // namespace

bool BlockCipher::isKnownName(QStringView name) {
    return name == u"AES" || name == u"DESede";
}

BlockCipher::BlockCipher(QStringView name, QByteArrayView key, Direction direction)
    : m_context(EVP_CIPHER_CTX_new()), m_direction(direction) {
    const EVP_CIPHER* cipher = ecbCipherFor(name, key.size());
    if (!m_context) throw CryptoError(QStringLiteral("Out of memory"));
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const int ok = direction == Direction::Encrypt
                       ? EVP_EncryptInit_ex2(m_context.get(), cipher, keyBytes, nullptr, nullptr)
                       : EVP_DecryptInit_ex2(m_context.get(), cipher, keyBytes, nullptr, nullptr);
    // Padding must be off: with it on, decryption holds back the last block until a final call,
    // and processBlocks would see fewer bytes written than it passed in.
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(m_context.get(), 0) != 1)
        throw CryptoError(QStringLiteral("Unable to initialise %1").arg(name));
    m_blockSize = EVP_CIPHER_CTX_get_block_size(m_context.get());
}

void BlockCipher::processBlocks(const unsigned char* in, unsigned char* out,
                                std::size_t count) const {
    // EVP takes int lengths: run very large inputs in slices.
    constexpr std::size_t kSliceBlocks = (INT_MAX / 2) / 32;
    // A slice is at most 33,554,431 blocks, which is 536,870,896 bytes for AES and so fits an int.
    // A count of 0 does nothing.
    while (count > 0) {
        const std::size_t blocks = count < kSliceBlocks ? count : kSliceBlocks;
        const int length = int(blocks * std::size_t(m_blockSize));
        int written = 0;
        if (EVP_CipherUpdate(m_context.get(), out, &written, in, length) != 1 || written != length)
            throw CryptoError(QStringLiteral("Block cipher failed"));
        in += length;
        out += length;
        count -= blocks;
    }
}

}  // namespace quenlo::crypto

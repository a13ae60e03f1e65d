#pragma once

// A block cipher as a bare block function: AES or Triple DES run in ECB through EVP, without
// padding, one direction per object. The modes of block_transformation.h are built on it. One
// thread at a time per object.

#include "crypto/openssl_handles.h"

#include <QByteArrayView>
#include <QStringView>

#include <cstddef>

namespace quenlo::crypto {

enum class Direction { Encrypt, Decrypt };

class BlockCipher {
public:
    // name "AES" (a 16, 24 or 32-byte key) or "DESede" (Triple DES: a 16-byte key is K1 K2 K1, a
    // 24-byte key K1 K2 K3). Throws CryptoError for another name or key length.
    BlockCipher(QStringView name, QByteArrayView key, Direction direction);

    int blockSize() const { return m_blockSize; }
    Direction direction() const { return m_direction; }
    // Runs count whole blocks from in to out (which may be the same buffer).
    void processBlocks(const unsigned char* in, unsigned char* out, std::size_t count) const;

    // Whether the name is one of the block ciphers above.
    static bool isKnownName(QStringView name);

private:
    CipherContextPtr m_context;
    int m_blockSize = 0;
    Direction m_direction;
};

}  // namespace quenlo::crypto

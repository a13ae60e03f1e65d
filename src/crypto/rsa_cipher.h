#pragma once

// RSA as an asymmetric block cipher over EVP: "RSA" (no padding; "RSA/None/NoPadding" names the
// same), "RSA/PKCS1" (PKCS #1 v1.5) and "RSA/OAEP" (PKCS #1 OAEP with SHA-1 and MGF1 over SHA-1).
// Encryption with a public key and decryption with a private key are the usual operations;
// encryption with a private key gives a PKCS #1 type 1 block (or raw RSA) that decryption with
// the public key reads back. OAEP runs public-key encryption and private-key decryption only.
// One object per operation and thread.

#include "crypto/block_cipher.h"
#include "crypto/rsa_key.h"

#include <QByteArray>
#include <QString>

namespace quenlo::crypto {

enum class RsaPadding { None, Pkcs1, Oaep };

// The padding a transformation names; throws CryptoError for any other name.
RsaPadding rsaPaddingFor(const QString& transformation);

class RsaCipher {
public:
    // Throws CryptoError when the padding does not allow the key's direction (OAEP).
    RsaCipher(RsaPadding padding, Direction direction, RsaKey key);

    // The largest input of one operation (k - 11 for PKCS #1, k - 42 for OAEP, k - 1 raw, and k on
    // decryption, k being the modulus length) and the most one operation gives back.
    int inputBlockSize() const;
    int outputBlockSize() const;
    // One operation on at most inputBlockSize() bytes. Raw decryption gives the number without
    // its leading zero bytes. Throws CryptoError (a padding that does not check out, an input
    // too large for the modulus).
    QByteArray processBlock(QByteArrayView piece) const;

private:
    // What one block loses to the padding (raw RSA: one byte, so the number stays below n).
    int paddingOverhead() const;

    RsaPadding m_padding;
    Direction m_direction;
    RsaKey m_key;
};

// Runs the input through the cipher in consecutive pieces of inputBlockSize() bytes (the last
// one shorter) and joins the outputs. An empty input gives an empty output.
QByteArray processInBlocks(const RsaCipher& cipher, QByteArrayView input);

}  // namespace quenlo::crypto

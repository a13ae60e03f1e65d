#pragma once

// Symmetric transformations by name, as "cipher", "cipher/mode" or "cipher/mode/padding":
// ciphers "AES" and "DESede"; modes "ECB", "CBC", "CFB-<bits>", "OFB-<bits>" (bits a multiple of
// 8 up to the block size), "CTR" and its alias "SIC", "GCTR" (the GOST 28147 counter mode, 64-bit
// block ciphers only), "IGE" and "GCM" (AES, 128-bit tag, no padding); paddings "PKCS7",
// "ISO7816-4" and "ZeroBytePadding". Every mode but GCM is built here over the block cipher in
// ECB, so the library's choice of modes does not limit ours. Any thread; no shared state.

#include "crypto/block_cipher.h"

#include <QByteArray>
#include <QString>

namespace quenlo::crypto {

enum class BlockMode { Bare, Ecb, Cbc, Cfb, Ofb, Ctr, Gctr, Ige, Gcm };
enum class BlockPadding { None, Pkcs7, Iso7816d4, ZeroBytes };

struct BlockTransformation {
    QString cipher;
    BlockMode mode = BlockMode::Bare;
    int segmentBits = 0;  // CFB and OFB only
    BlockPadding padding = BlockPadding::None;
};

// Reads a transformation name; throws CryptoError for an unknown part or more than three parts.
// A one-part name is the bare block cipher (whole blocks, no iv).
BlockTransformation parseBlockTransformation(const QString& name);

// Runs a transformation over the whole input in one go.
// key: the cipher's key as is. iv: empty for none (an all-zero iv where the mode needs one), else
// exactly one block (two for IGE; for GCM the nonce, of any non-zero length). Without padding,
// ECB, CBC, IGE and the bare cipher take whole blocks only; the counter and feedback modes take
// any length. With padding the input is padded to the mode's block (the segment for CFB and OFB),
// and on decryption the padding is checked and removed. GCM appends its tag on encryption and
// checks and removes it on decryption. Throws CryptoError.
QByteArray runBlockTransformation(const BlockTransformation& transformation, Direction direction,
                                  QByteArrayView key, QByteArrayView iv, QByteArrayView input);

// AES in GCM with a 128-bit tag, the nonce as given and no associated data: the ciphertext with
// the tag appended, or the plaintext after the tag has been checked. Throws CryptoError, also
// for a tag that does not match.
QByteArray aesGcm(Direction direction, QByteArrayView key, QByteArrayView nonce,
                  QByteArrayView input);

// An AES key from a script's key bytes: shorter than 16 bytes, padded with zero bytes to 16;
// otherwise as it is (the cipher then accepts 16, 24 or 32 bytes only).
QByteArray padAesKey(QByteArray key);

}  // namespace quenlo::crypto

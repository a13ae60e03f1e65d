/*
 * Encrypts and decrypts with RSA, block by block, through OpenSSL's EVP interface. The direction
 * and the kind of key together pick one of four EVP operations, and the padding sets how much of a
 * block is left for data. The constructor refuses combinations that OAEP cannot serve;
 * processInBlocks then cuts the input by the cipher's block sizes and joins what processBlock
 * returns. Each block gets its own OpenSSL context, so nothing carries over from one block to the
 * next.
 */
#include "crypto/rsa_cipher.h"

#include "crypto/crypto_error.h"
#include "crypto/library_context.h"
#include "crypto/openssl_handles.h"

#include <openssl/rsa.h>

namespace quenlo::crypto {

namespace {

// Two leading bytes, at least eight padding bytes and a zero separator.
constexpr int kPkcs1Overhead = 11;
constexpr int kSha1Length = 20;
// 42 bytes. Tied to the SHA-1 digest that processBlock sets for OAEP: change both together, or the
// block sizes no longer fit.
constexpr int kOaepOverhead = 2 + 2 * kSha1Length;

int opensslPadding(RsaPadding padding) {
    switch (padding) {
        case RsaPadding::None:
            return RSA_NO_PADDING;
        case RsaPadding::Pkcs1:
            return RSA_PKCS1_PADDING;
        case RsaPadding::Oaep:
            return RSA_PKCS1_OAEP_PADDING;
    }
    return RSA_NO_PADDING;
}

// Which EVP operation serves a direction with a key of a kind: public-key encryption and
// private-key decryption are encrypt and decrypt; private-key encryption is a signature over
// the bare data (no digest), and public-key decryption recovers it.
enum class Operation { Encrypt, Decrypt, Sign, Recover };

Operation operationFor(Direction direction, RsaKeyKind kind) {
    if (direction == Direction::Encrypt)
        return kind == RsaKeyKind::Public ? Operation::Encrypt : Operation::Sign;
    return kind == RsaKeyKind::Private ? Operation::Decrypt : Operation::Recover;
}

}  // namespace

// The match is exact and case-sensitive: "rsa" throws.
RsaPadding rsaPaddingFor(const QString& transformation) {
    if (transformation == u"RSA" || transformation == u"RSA/None/NoPadding")
        return RsaPadding::None;
    if (transformation == u"RSA/PKCS1") return RsaPadding::Pkcs1;
    if (transformation == u"RSA/OAEP") return RsaPadding::Oaep;
    throw CryptoError(QStringLiteral("No algorithm registered for name: %1").arg(transformation));
}

RsaCipher::RsaCipher(RsaPadding padding, Direction direction, RsaKey key)
    : m_padding(padding), m_direction(direction), m_key(std::move(key)) {
    // The parameter key has been moved from by now, so the kind is read from m_key.
    const Operation operation = operationFor(direction, m_key.kind());
    if (padding == RsaPadding::Oaep &&
        (operation == Operation::Sign || operation == Operation::Recover))
        throw CryptoError(
            QStringLiteral("OAEP encrypts with a public key and decrypts with a private key only"));
}

// Without padding one byte is still held back: a number of k - 1 bytes is below any modulus of k
// bytes, while one of k bytes may not be.
int RsaCipher::paddingOverhead() const {
    switch (m_padding) {
        case RsaPadding::None:
            return 1;
        case RsaPadding::Pkcs1:
            return kPkcs1Overhead;
        case RsaPadding::Oaep:
            return kOaepOverhead;
    }
    return 1;
}

// Only the plaintext side gives up room to the padding; the ciphertext side is the full key size.
// With a 256-byte key, encryption takes up to 245 bytes with PKCS1, 214 with OAEP and 255 without
// padding, and decryption takes 256.
int RsaCipher::inputBlockSize() const {
    return m_key.size() - (m_direction == Direction::Encrypt ? paddingOverhead() : 0);
}

int RsaCipher::outputBlockSize() const {
    return m_key.size() - (m_direction == Direction::Decrypt ? paddingOverhead() : 0);
}

QByteArray RsaCipher::processBlock(QByteArrayView piece) const {
    const int k = m_key.size();
    if (piece.size() > inputBlockSize())
        throw CryptoError(QStringLiteral("Input too large for RSA cipher"));
    QByteArray input = piece.toByteArray();
    // Raw RSA takes exactly k bytes: the piece is a number, so leading zero bytes keep it.
    if (m_padding == RsaPadding::None && input.size() < k) input.prepend(k - input.size(), '\0');

    const Operation operation = operationFor(m_direction, m_key.kind());
    KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(libraryContext(), m_key.handle(), nullptr));
    if (!context) throw CryptoError(QStringLiteral("Out of memory"));
    int ok = 0;
    switch (operation) {
        case Operation::Encrypt:
            ok = EVP_PKEY_encrypt_init(context.get());
            break;
        case Operation::Decrypt:
            ok = EVP_PKEY_decrypt_init(context.get());
            break;
        case Operation::Sign:
            ok = EVP_PKEY_sign_init(context.get());
            break;
        case Operation::Recover:
            ok = EVP_PKEY_verify_recover_init(context.get());
            break;
    }
    // The padding belongs to the operation just initialised, so it can only be set after the init
    // call.
    if (ok != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), opensslPadding(m_padding)) != 1)
        throw CryptoError(QStringLiteral("Unable to initialise the RSA cipher"));
    if (m_padding == RsaPadding::Oaep) {
        // OAEP with SHA-1 and MGF1 over SHA-1, the usual default of cipher libraries that the
        // scripts' data is made with; named here so that no change of a library default moves it.
        if (EVP_PKEY_CTX_set_rsa_oaep_md_name(context.get(), "SHA1", nullptr) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md_name(context.get(), "SHA1", nullptr) != 1)
            throw CryptoError(QStringLiteral("Unable to set the OAEP digests"));
    }

    // The key size is enough for the result of all four operations. outLength goes in as the room
    // available and comes back as the bytes written, which are fewer than k once padding is
    // removed.
    QByteArray out(k, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    std::size_t outLength = std::size_t(out.size());
    const auto* inBytes = reinterpret_cast<const unsigned char*>(input.constData());
    const std::size_t inLength = std::size_t(input.size());
    switch (operation) {
        case Operation::Encrypt:
            ok = EVP_PKEY_encrypt(context.get(), outBytes, &outLength, inBytes, inLength);
            break;
        case Operation::Decrypt:
            ok = EVP_PKEY_decrypt(context.get(), outBytes, &outLength, inBytes, inLength);
            break;
        case Operation::Sign:
            ok = EVP_PKEY_sign(context.get(), outBytes, &outLength, inBytes, inLength);
            break;
        case Operation::Recover:
            ok = EVP_PKEY_verify_recover(context.get(), outBytes, &outLength, inBytes, inLength);
            break;
    }
    if (ok != 1)
        throw CryptoError(m_direction == Direction::Encrypt
                              ? QStringLiteral("RSA encryption failed")
                              : QStringLiteral("RSA decryption failed"));
    out.truncate(qsizetype(outLength));
    // The result is a number again, so its leading zero bytes go: 00 00 41 becomes 41, and an
    // all-zero block becomes empty.
    if (m_padding == RsaPadding::None && m_direction == Direction::Decrypt) {
        qsizetype zeros = 0;
        while (zeros < out.size() && out[zeros] == '\0') ++zeros;
        out.remove(0, zeros);
    }
    return out;
}

QByteArray processInBlocks(const RsaCipher& cipher, QByteArrayView input) {
    const qsizetype blockSize = cipher.inputBlockSize();
    // Encrypting with a 42-byte key and OAEP leaves 0 bytes for data; the division below would
    // then fail and the loop would never advance.
    if (blockSize <= 0) throw CryptoError(QStringLiteral("RSA key too small for this padding"));
    QByteArray out;
    // Rounds up to whole blocks: 500 bytes at 245 a block make 3 blocks, so 768 bytes are reserved
    // for a 256-byte key. Decrypted blocks may come out shorter.
    out.reserve(((input.size() + blockSize - 1) / blockSize) * cipher.outputBlockSize());
    // The last piece may be shorter than a block. Empty input never enters the loop and gives an
    // empty result.
    for (qsizetype offset = 0; offset < input.size(); offset += blockSize)
        out +=
            cipher.processBlock(input.sliced(offset, std::min(blockSize, input.size() - offset)));
    return out;
}

}  // namespace quenlo::crypto

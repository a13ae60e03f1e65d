/*
 * Runs named transformations such as AES/CBC/PKCS7 over whole inputs held in memory.
 * parseBlockTransformation turns the name into cipher, mode, padding and segment size.
 * runBlockTransformation then makes the cipher, checks the iv, pads when encrypting, converts a
 * copy of the input in place through the function for the mode, and strips the padding when
 * decrypting. GCM leaves that path at the start for aesGcm, which relies on OpenSSL's own mode and
 * keeps the tag behind the ciphertext. Names, lengths and tags that are refused end in a
 * CryptoError.
 */
#include "crypto/block_transformation.h"

#include "crypto/crypto_error.h"
#include "crypto/library_context.h"

#include <openssl/core_names.h>

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace quenlo::crypto {

namespace {

using Byte = unsigned char;

constexpr int kGcmTagBytes = 16;
// The AES block; Triple DES has 8 bytes. It sizes the stack buffers that hold one block.
constexpr int kMaxBlock = 16;
// Key streams and saved ciphertext are made a chunk at a time, on the stack.
constexpr qsizetype kChunkBytes = 4096;

Byte* bytesOf(QByteArray& data) {
    return reinterpret_cast<Byte*>(data.data());
}
const Byte* bytesOf(QByteArrayView data) {
    return reinterpret_cast<const Byte*>(data.data());
}

// Word by word where it can: key streams of whole inputs are long.
void xorInto(Byte* out, const Byte* a, const Byte* b, qsizetype n) {
    // Both words are loaded before the store, so out may be the same buffer as a, as the modes use
    // it. The copies through memcpy put no alignment demand on the pointers. For 20 bytes, two
    // words are followed by four single bytes.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i) out[i] = Byte(a[i] ^ b[i]);
}

[[noreturn]] void unknownName(const QString& name) {
    throw CryptoError(QStringLiteral("No algorithm registered for name: %1").arg(name));
}

struct ModeName {
    const char* name;
    BlockMode mode;
};
// Names must match exactly, case included. CFB and OFB are absent because their names carry a bit
// count, which parseSegmentMode reads.
constexpr ModeName kModes[] = {
    {"ECB", BlockMode::Ecb}, {"CBC", BlockMode::Cbc},   {"CTR", BlockMode::Ctr},
    {"SIC", BlockMode::Ctr}, {"GCTR", BlockMode::Gctr}, {"IGE", BlockMode::Ige},
    {"GCM", BlockMode::Gcm},
};

struct PaddingName {
    const char* name;
    BlockPadding padding;
};
constexpr PaddingName kPaddings[] = {
    {"PKCS7", BlockPadding::Pkcs7},
    {"ISO7816-4", BlockPadding::Iso7816d4},
    {"ZeroBytePadding", BlockPadding::ZeroBytes},
};

// "CFB-8" and the like: the mode and its bit count, or false.
bool parseSegmentMode(const QString& part, BlockTransformation& out) {
    for (auto [prefix, mode] : {std::pair{u"CFB-", BlockMode::Cfb}, {u"OFB-", BlockMode::Ofb}}) {
        if (!part.startsWith(QStringView(prefix))) continue;
        const QStringView digits = QStringView(part).mid(4);
        // At most four digits keeps toInt within range. "CFB-8" gives 8 and "CFB-" is refused; a
        // count such as 7 passes here and is refused by runBlockTransformation once the block size
        // is known.
        if (digits.isEmpty() || digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            return false;
        out.mode = mode;
        out.segmentBits = digits.toInt();
        return true;
    }
    return false;
}

// The padding of a transformation.
void pad(QByteArray& data, int blockSize, BlockPadding padding) {
    // The bytes in the unfinished last block, 0 when the data ends on a boundary.
    const qsizetype tail = data.size() % blockSize;
    switch (padding) {
        case BlockPadding::None:
            return;
        case BlockPadding::Pkcs7: {
            // Always adds at least one byte, so that unpad has a count to read. With 16-byte
            // blocks, 20 bytes gain twelve bytes of value 12, and 32 bytes gain a whole block of
            // value 16.
            const int count = blockSize - int(tail);
            data.append(count, char(count));
            return;
        }
        case BlockPadding::Iso7816d4:
            data.append(char(0x80));
            // The size is taken again after the marker went in. From 16 bytes the marker makes 17
            // and 15 zeros follow; from 15 bytes the marker completes the block and the outer
            // remainder turns 16 into 0.
            data.append((blockSize - data.size() % blockSize) % blockSize, '\0');
            return;
        case BlockPadding::ZeroBytes:
            // Data that already ends on a boundary is left as it is, empty data included.
            if (tail) data.append(blockSize - tail, '\0');
            return;
    }
}

void unpad(QByteArray& data, int blockSize, BlockPadding padding) {
    const auto corrupted = [] { return CryptoError(QStringLiteral("Pad block corrupted")); };
    switch (padding) {
        case BlockPadding::None:
            return;
        case BlockPadding::Pkcs7: {
            if (data.isEmpty()) throw corrupted();
            const int count = Byte(data.back());
            // A count outside 1 to the block size cannot come from pad. The bound also keeps the
            // loop below inside the data, since the caller has checked that its length is a
            // multiple of blockSize.
            if (count < 1 || count > blockSize) throw corrupted();
            for (qsizetype i = data.size() - count; i < data.size(); ++i)
                if (Byte(data[i]) != count) throw corrupted();
            data.chop(count);
            return;
        }
        case BlockPadding::Iso7816d4: {
            // The marker must lie in the last block, so the search for it stops there. Empty data
            // makes end equal lastBlock and is refused.
            const qsizetype lastBlock = std::max<qsizetype>(0, data.size() - blockSize);
            qsizetype end = data.size();
            while (end > lastBlock && data[end - 1] == '\0') --end;
            if (end == lastBlock || Byte(data[end - 1]) != 0x80) throw corrupted();
            data.truncate(end - 1);
            return;
        }
        case BlockPadding::ZeroBytes: {
            // No count was stored, so the whole run of trailing zeros goes, even across block
            // boundaries; data of zeros alone becomes empty.
            qsizetype end = data.size();
            while (end > 0 && data[end - 1] == '\0') --end;
            data.truncate(end);
            return;
        }
    }
}

void requireWholeBlocks(qsizetype length, int blockSize) {
    if (length % blockSize)
        throw CryptoError(QStringLiteral("Input length %1 is not a multiple of the block size %2")
                              .arg(length)
                              .arg(blockSize));
}

// CBC: each plaintext block is mixed with the previous ciphertext block before the cipher.
void runCbc(const BlockCipher& cipher, Direction direction, const Byte* iv, QByteArray& data) {
    const int bs = cipher.blockSize();
    Byte* p = bytesOf(data);
    const qsizetype blocks = data.size() / bs;
    if (direction == Direction::Encrypt) {
        const Byte* previous = iv;
        for (qsizetype i = 0; i < blocks; ++i, p += bs) {
            xorInto(p, p, previous, bs);
            cipher.processBlocks(p, p, 1);
            // The block now holds ciphertext, which the next round needs. Pointing at it in place
            // avoids a copy.
            previous = p;
        }
        return;
    }
    // Decryption needs no chaining through the cipher: a chunk of blocks is deciphered in one
    // call, then each block is mixed with the ciphertext block before it.
    Byte previous[kMaxBlock];
    std::memcpy(previous, iv, std::size_t(bs));
    // Deciphering in place overwrites the ciphertext that the following blocks are still to be
    // mixed with, so it is kept here first.
    Byte saved[kChunkBytes];
    for (qsizetype done = 0; done < blocks;) {
        const qsizetype count = std::min<qsizetype>(blocks - done, kChunkBytes / bs);
        const qsizetype length = count * bs;
        std::memcpy(saved, p, std::size_t(length));
        cipher.processBlocks(p, p, std::size_t(count));
        xorInto(p, p, previous, bs);
        // For a chunk C1 C2 C3, the line above mixes the first block with the end of the chunk
        // before; this one mixes the second with C1 and the third with C2. C3 is then kept for the
        // next chunk.
        xorInto(p + bs, p + bs, saved, length - bs);
        std::memcpy(previous, saved + length - bs, std::size_t(bs));
        p += length;
        done += count;
    }
}

// CFB and OFB with a segment of s bytes over an n-byte shift register that starts as the iv:
// each step enciphers the register, uses its first s bytes as key stream and shifts in the
// ciphertext segment (CFB) or the key stream segment (OFB). A last segment may be shorter.
void runFeedback(const BlockCipher& cipher, BlockMode mode, int segment, Direction direction,
                 const Byte* iv, QByteArray& data) {
    const int bs = cipher.blockSize();
    QByteArray registerBytes(reinterpret_cast<const char*>(iv), bs);
    QByteArray stream(bs, '\0');
    Byte* r = bytesOf(registerBytes);
    Byte* k = bytesOf(stream);
    Byte* p = bytesOf(data);
    for (qsizetype offset = 0; offset < data.size(); offset += segment) {
        const int n = int(std::min<qsizetype>(segment, data.size() - offset));
        cipher.processBlocks(r, k, 1);
        // Zero-filled because a short last segment sets only n bytes while the shift below copies
        // a full segment. The caller limits a segment to one block, so it fits.
        Byte fed[32] = {};
        // When decrypting CFB, the ciphertext must be taken before the xor replaces it with
        // plaintext; when encrypting, it exists only after the xor. OFB feeds back key stream and
        // does not depend on the data.
        if (mode == BlockMode::Ofb)
            std::memcpy(fed, k, std::size_t(n));
        else if (direction == Direction::Decrypt)
            std::memcpy(fed, p + offset, std::size_t(n));
        xorInto(p + offset, p + offset, k, n);
        if (mode == BlockMode::Cfb && direction == Direction::Encrypt)
            std::memcpy(fed, p + offset, std::size_t(n));
        // With a 16-byte block and CFB-8, bytes 1 to 15 move to the front and the fed byte goes to
        // position 15. The ranges overlap, hence memmove. A segment as long as the block replaces
        // the whole register.
        std::memmove(r, r + segment, std::size_t(bs - segment));
        std::memcpy(r + bs - segment, fed, std::size_t(segment));
    }
}

// CTR (SIC): the key stream is the cipher of a counter block that starts as the iv and counts
// up as one big-endian number over the whole block.
void runCounter(const BlockCipher& cipher, const Byte* iv, QByteArray& data) {
    const int bs = cipher.blockSize();
    Byte counter[kMaxBlock];
    std::memcpy(counter, iv, std::size_t(bs));
    Byte stream[kChunkBytes];
    Byte* p = bytesOf(data);
    for (qsizetype offset = 0; offset < data.size();) {
        const qsizetype length = std::min<qsizetype>(data.size() - offset, kChunkBytes);
        // Rounded up so that a partial last block gets key stream too: 20 bytes of AES input take
        // 2 blocks, of which 20 bytes are used. A full chunk is a multiple of either block size,
        // so no key stream is dropped between chunks.
        const qsizetype count = (length + bs - 1) / bs;
        for (qsizetype i = 0; i < count; ++i) {
            for (int j = 0; j < bs; ++j) stream[i * bs + j] = counter[j];
            // The carry moves left while a byte wraps to 0: a counter ending 00 FF becomes 01 00.
            // A counter of FF bytes throughout starts again from zero.
            for (int j = bs - 1; j >= 0 && ++counter[j] == 0; --j) {
            }
        }
        cipher.processBlocks(stream, stream, std::size_t(count));
        xorInto(p + offset, p + offset, stream, length);
        offset += length;
    }
}

// GCTR, the counter mode of GOST 28147-89 over a 64-bit block: the iv is enciphered once into
// two little-endian 32-bit words N3 and N4; for each block N3 grows by C2 modulo 2^32 and N4 by
// C1 modulo 2^32 - 1, and the cipher of (N3, N4) is the key stream.
void runGctr(const BlockCipher& cipher, const Byte* iv, QByteArray& data) {
    constexpr std::int32_t kC1 = 16843012;
    constexpr std::int32_t kC2 = 16843009;
    // Assembled byte by byte, so the order is little-endian on any host: 01 02 00 00 reads as 513.
    const auto readWord = [](const Byte* b) {
        return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                            std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    };
    const auto writeWord = [](std::int32_t value, Byte* b) {
        const auto v = std::uint32_t(value);
        for (int i = 0; i < 4; ++i) b[i] = Byte(v >> (8 * i));
    };
    Byte state[8];
    Byte stream[8];
    cipher.processBlocks(iv, state, 1);
    std::int32_t n3 = readWord(state);
    std::int32_t n4 = readWord(state + 4);
    Byte* p = bytesOf(data);
    for (qsizetype offset = 0; offset < data.size(); offset += 8) {
        // Added as unsigned because signed overflow is undefined, while unsigned sums wrap modulo
        // 2^32.
        n3 = std::int32_t(std::uint32_t(n3) + std::uint32_t(kC2));
        n4 = std::int32_t(std::uint32_t(n4) + std::uint32_t(kC1));
        // The carry out of the 32-bit sum is folded back in (addition modulo 2^32 - 1).
        if (n4 < kC1 && n4 > 0) ++n4;
        writeWord(n3, state);
        writeWord(n4, state + 4);
        cipher.processBlocks(state, stream, 1);
        // A short last block uses only as much key stream as there is data, so this mode takes
        // input of any length.
        xorInto(p + offset, p + offset, stream, std::min<qsizetype>(8, data.size() - offset));
    }
}

// IGE: the iv holds the previous ciphertext block y0, then the previous plaintext block x0;
// y_i = E(x_i ^ y_(i-1)) ^ x_(i-1), and x_i = D(y_i ^ x_(i-1)) ^ y_(i-1).
void runIge(const BlockCipher& cipher, Direction direction, const Byte* iv, QByteArray& data) {
    const int bs = cipher.blockSize();
    // A private copy of both halves, because the chain is rewritten after each block.
    QByteArray chain(reinterpret_cast<const char*>(iv), 2 * bs);
    Byte* previousCipher = bytesOf(chain);
    Byte* previousPlain = previousCipher + bs;
    QByteArray scratch(bs, '\0');
    Byte* t = bytesOf(scratch);
    Byte* p = bytesOf(data);
    const bool encrypt = direction == Direction::Encrypt;
    for (qsizetype offset = 0; offset < data.size(); offset += bs) {
        Byte* block = p + offset;
        Byte incoming[32] = {};
        // The block is overwritten in place below, but its old content is needed as the next chain
        // value: plaintext when encrypting, ciphertext when decrypting.
        std::memcpy(incoming, block, std::size_t(bs));
        // Decryption is the same sequence with the two chain halves swapped. The cipher object was
        // made for the matching direction, so one call serves both.
        xorInto(t, block, encrypt ? previousCipher : previousPlain, bs);
        cipher.processBlocks(t, t, 1);
        xorInto(block, t, encrypt ? previousPlain : previousCipher, bs);
        std::memcpy(encrypt ? previousPlain : previousCipher, incoming, std::size_t(bs));
        std::memcpy(encrypt ? previousCipher : previousPlain, block, std::size_t(bs));
    }
}

// IGE needs two blocks, 32 bytes for AES. A result of 0 means that the mode reads no iv, and the
// caller then ignores whatever was given.
int ivLengthFor(BlockMode mode, int blockSize) {
    switch (mode) {
        case BlockMode::Bare:
        case BlockMode::Ecb:
            return 0;
        case BlockMode::Ige:
            return 2 * blockSize;
        default:
            return blockSize;
    }
}

}  // namespace

// Reads "cipher", "cipher/mode" or "cipher/mode/padding"; parts left out keep the defaults of
// BlockTransformation. "DESede/CFB-8/PKCS7" gives DESede, Cfb with 8 segment bits, and Pkcs7. An
// error quotes the whole name, not the part that failed.
BlockTransformation parseBlockTransformation(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('/'));
    // Splitting an empty string still yields one empty part, so parts[0] exists and is refused as
    // an unknown cipher.
    if (parts.size() > 3 || !BlockCipher::isKnownName(parts[0])) unknownName(name);
    BlockTransformation out;
    out.cipher = parts[0];
    if (parts.size() == 1) return out;
    const auto mode = std::find_if(std::begin(kModes), std::end(kModes), [&](const ModeName& m) {
        return parts[1] == QLatin1String(m.name);
    });
    if (mode != std::end(kModes))
        out.mode = mode->mode;
    else if (!parseSegmentMode(parts[1], out))
        unknownName(name);
    if (parts.size() == 2) return out;
    const auto padding =
        std::find_if(std::begin(kPaddings), std::end(kPaddings),
                     [&](const PaddingName& p) { return parts[2] == QLatin1String(p.name); });
    // GCM takes input of any length, so a padding after it is refused even when its name is known.
    if (padding == std::end(kPaddings) || out.mode == BlockMode::Gcm) unknownName(name);
    out.padding = padding->padding;
    return out;
}

QByteArray runBlockTransformation(const BlockTransformation& t, Direction direction,
                                  QByteArrayView key, QByteArrayView iv, QByteArrayView input) {
    if (t.mode == BlockMode::Gcm) {
        if (t.cipher != u"AES")
            throw CryptoError(QStringLiteral("GCM needs a 128-bit block cipher"));
        return aesGcm(direction, key, iv, input);
    }
    // The feedback and counter modes run the cipher forwards in both directions.
    const bool inverse = t.mode == BlockMode::Bare || t.mode == BlockMode::Ecb ||
                         t.mode == BlockMode::Cbc || t.mode == BlockMode::Ige;
    const BlockCipher cipher(t.cipher, key, inverse ? direction : Direction::Encrypt);
    const int bs = cipher.blockSize();
    int segment = bs;
    if (t.mode == BlockMode::Cfb || t.mode == BlockMode::Ofb) {
        // The feedback loop moves whole bytes, so the count must be a multiple of 8 from 8 up to
        // the block: 128 for AES, 64 for DESede. This check is what keeps the shifts in
        // runFeedback within the register.
        if (t.segmentBits % 8 || t.segmentBits < 8 || t.segmentBits > 8 * bs)
            throw CryptoError(QStringLiteral("Invalid bit count %1 for a %2-bit block")
                                  .arg(t.segmentBits)
                                  .arg(8 * bs));
        segment = t.segmentBits / 8;
    }
    if (t.mode == BlockMode::Gctr && bs != 8)
        throw CryptoError(QStringLiteral("GCTR can only be used with 64-bit block ciphers"));

    const int ivLength = ivLengthFor(t.mode, bs);
    // An empty iv leaves these zeros in place; any other length than the mode's own throws.
    QByteArray ivBytes(ivLength, '\0');
    if (ivLength && !iv.isEmpty()) {
        if (iv.size() != ivLength)
            throw CryptoError(
                QStringLiteral("IV must be %1 bytes long, got %2").arg(ivLength).arg(iv.size()));
        ivBytes = iv.toByteArray();
    }
    const Byte* ivData = reinterpret_cast<const Byte*>(ivBytes.constData());

    // The run functions work in place, so they get a copy and the caller's bytes stay unchanged.
    QByteArray data = input.toByteArray();
    // Padding fills a segment, not always a block: under CFB-8 the segment is one byte, so PKCS7
    // adds a single byte of value 1. Decryption must pass the same size to unpad.
    if (direction == Direction::Encrypt)
        pad(data, segment, t.padding);
    else if (t.padding != BlockPadding::None && data.size() % segment)
        throw CryptoError(QStringLiteral("Last block incomplete in decryption"));

    switch (t.mode) {
        case BlockMode::Bare:
        case BlockMode::Ecb:
            // Checked after padding, so in encryption this fails only when no padding was asked
            // for and the input is uneven.
            requireWholeBlocks(data.size(), bs);
            cipher.processBlocks(bytesOf(data), bytesOf(data), std::size_t(data.size() / bs));
            break;
        case BlockMode::Cbc:
            requireWholeBlocks(data.size(), bs);
            runCbc(cipher, direction, ivData, data);
            break;
        case BlockMode::Ige:
            requireWholeBlocks(data.size(), bs);
            runIge(cipher, direction, ivData, data);
            break;
        case BlockMode::Cfb:
        case BlockMode::Ofb:
            runFeedback(cipher, t.mode, segment, direction, ivData, data);
            break;
        case BlockMode::Ctr:
            runCounter(cipher, ivData, data);
            break;
        case BlockMode::Gctr:
            runGctr(cipher, ivData, data);
            break;
        case BlockMode::Gcm:
            break;  // handled above
    }
    if (direction == Direction::Decrypt) unpad(data, segment, t.padding);
    return data;
}

// Encryption returns the ciphertext followed by the 16-byte tag, and decryption expects that same
// layout. No associated data is passed in.
QByteArray aesGcm(Direction direction, QByteArrayView key, QByteArrayView nonce,
                  QByteArrayView input) {
    const char* name = key.size() == 16   ? "AES-128-GCM"
                       : key.size() == 24 ? "AES-192-GCM"
                       : key.size() == 32 ? "AES-256-GCM"
                                          : nullptr;
    if (!name)
        throw CryptoError(QStringLiteral("Invalid AES key length: %1 bytes").arg(key.size()));
    if (nonce.isEmpty()) throw CryptoError(QStringLiteral("GCM needs a nonce"));
    const bool encrypt = direction == Direction::Encrypt;
    if (!encrypt && input.size() < kGcmTagBytes)
        throw CryptoError(QStringLiteral("Input data too short"));
    // A 20-byte input to decryption is 4 bytes of ciphertext and 16 of tag; exactly 16 bytes is an
    // empty message.
    const qsizetype bodyLength = encrypt ? input.size() : input.size() - kGcmTagBytes;
    // EVP takes the length as an int, and the bound leaves room for the tag in the output as well.
    if (bodyLength > INT_MAX - kGcmTagBytes) throw CryptoError(QStringLiteral("Input too long"));

    CipherContextPtr context(EVP_CIPHER_CTX_new());
    if (!context) throw CryptoError(QStringLiteral("Out of memory"));
    std::size_t nonceLength = std::size_t(nonce.size());
    const OSSL_PARAM lengthParams[] = {
        OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_AEAD_IVLEN, &nonceLength),
        OSSL_PARAM_construct_end()};
    // Two steps, because the context must know the nonce length before it reads the nonce. The
    // first sets cipher, direction and length; the second adds key and nonce, with -1 leaving the
    // direction alone.
    if (EVP_CipherInit_ex2(context.get(), fetchCipher(name), nullptr, nullptr, encrypt ? 1 : 0,
                           lengthParams) != 1 ||
        EVP_CipherInit_ex2(context.get(), nullptr, bytesOf(key), bytesOf(nonce), -1, nullptr) != 1)
        throw CryptoError(QStringLiteral("Unable to initialise AES/GCM"));

    QByteArray tag;
    if (!encrypt) {
        // Copied because the parameter needs a writable pointer. The expected tag has to be set
        // before the final call, which compares it.
        tag = input.sliced(bodyLength).toByteArray();
        const OSSL_PARAM tagParams[] = {
            OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag.data(),
                                              std::size_t(tag.size())),
            OSSL_PARAM_construct_end()};
        if (EVP_CIPHER_CTX_set_params(context.get(), tagParams) != 1)
            throw CryptoError(QStringLiteral("Unable to set the GCM tag"));
    }
    QByteArray out(bodyLength + (encrypt ? kGcmTagBytes : 0), '\0');
    int written = 0;
    // An update without output would count as associated data: skip it for an empty body.
    if (bodyLength > 0 && EVP_CipherUpdate(context.get(), bytesOf(out), &written, bytesOf(input),
                                           int(bodyLength)) != 1)
        throw CryptoError(QStringLiteral("AES/GCM failed"));
    int finalWritten = 0;
    // When decrypting, this is where the tag is compared. Until it succeeds the plaintext in out
    // is unconfirmed, and the throw discards it.
    if (EVP_CipherFinal_ex(context.get(), bytesOf(out) + written, &finalWritten) != 1)
        throw CryptoError(encrypt ? QStringLiteral("AES/GCM failed")
                                  : QStringLiteral("mac check in GCM failed"));
    if (encrypt) {
        // The tag exists only after the final call. It is written straight into the 16 bytes
        // reserved behind the ciphertext.
        OSSL_PARAM getParams[] = {
            OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, bytesOf(out) + bodyLength,
                                              kGcmTagBytes),
            OSSL_PARAM_construct_end()};
        if (EVP_CIPHER_CTX_get_params(context.get(), getParams) != 1)
            throw CryptoError(QStringLiteral("Unable to read the GCM tag"));
    }
    return out;
}

// Fills a short key with zero bytes up to 16, so 5 bytes gain 11. Longer keys pass unchanged: 24
// and 32 bytes stay valid, while 20 bytes are still refused when the cipher is chosen.
QByteArray padAesKey(QByteArray key) {
    if (key.size() < 16) key.append(16 - key.size(), '\0');
    return key;
}

}  // namespace quenlo::crypto

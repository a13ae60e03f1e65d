// Throughput of the symmetric modes that the crypto library builds over AES in ECB, each beside
// OpenSSL's own implementation of the same mode where it has one (CBC, CFB-8, CFB-128, OFB, CTR),
// so the cost of building modes ourselves shows as a ratio; IGE and GCTR have no OpenSSL
// counterpart. Also RSA-2048 in blocks and MD5.
#include "crypto/block_transformation.h"
#include "crypto/digest.h"
#include "crypto/library_context.h"
#include "crypto/openssl_handles.h"
#include "crypto/rsa_cipher.h"
#include "crypto/rsa_key.h"

#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

using namespace quenlo::crypto;

// 1 MiB is a whole number of both 16-byte AES blocks and 8-byte DES blocks, so the unpadded block
// modes accept it as it is, in either direction.
const QByteArray kData(1 << 20, 'd');
const QByteArray kKey(16, 'k');
const QByteArray kIv(16, 'i');

// Parsing the name and building the key and IV happen before the loop, so an iteration times one
// runBlockTransformation call over the whole of kData.
void ours(benchmark::State& state, const char* name, Direction direction) {
    const BlockTransformation t = parseBlockTransformation(QString::fromLatin1(name));
    const bool des = t.cipher == QLatin1String("DESede");
    // Triple DES works on 8-byte blocks, so it takes half of the 16-byte IV, and its key is 24
    // bytes.
    const QByteArray block = des ? kIv.left(8) : kIv;
    // IGE chains on both the previous ciphertext and the previous plaintext block, so it needs two
    // blocks of IV: 32 bytes for AES.
    const QByteArray iv = t.mode == BlockMode::Ige ? block + block : block;
    const QByteArray key = des ? QByteArray(24, 'k') : kKey;
    for (auto _ : state)
        benchmark::DoNotOptimize(runBlockTransformation(t, direction, key, iv, kData));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kData.size());
}

// The name must be that of a cipher with a 16-byte key and a 16-byte IV, since kKey and kIv are
// passed as bare pointers without their lengths.
void native(benchmark::State& state, const char* name, Direction direction) {
    const EVP_CIPHER* cipher = fetchCipher(name);
    QByteArray out(kData.size() + 32, '\0');
    for (auto _ : state) {
        // A new context in each iteration puts its allocation and the key setup inside the timed
        // loop; the cipher lookup and the output buffer stay outside.
        CipherContextPtr context(EVP_CIPHER_CTX_new());
        EVP_CipherInit_ex2(context.get(), cipher,
                           reinterpret_cast<const unsigned char*>(kKey.data()),
                           reinterpret_cast<const unsigned char*>(kIv.data()),
                           direction == Direction::Encrypt ? 1 : 0, nullptr);
        // With padding on, a decrypting update would hold back the last block for a final call.
        // With it off, the single update handles all of kData and no final call is needed.
        EVP_CIPHER_CTX_set_padding(context.get(), 0);
        int written = 0;
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(kData.data()), int(kData.size()));
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kData.size());
}

BENCHMARK_CAPTURE(ours, AES_CBC_encrypt, "AES/CBC", Direction::Encrypt);
BENCHMARK_CAPTURE(native, AES_128_CBC_encrypt, "AES-128-CBC", Direction::Encrypt);
// The decrypt runs take the same constant bytes as ciphertext: without padding to check, any whole
// number of blocks decrypts.
BENCHMARK_CAPTURE(ours, AES_CBC_decrypt, "AES/CBC", Direction::Decrypt);
BENCHMARK_CAPTURE(native, AES_128_CBC_decrypt, "AES-128-CBC", Direction::Decrypt);
BENCHMARK_CAPTURE(ours, AES_CFB_8, "AES/CFB-8", Direction::Encrypt);
BENCHMARK_CAPTURE(native, AES_128_CFB8, "AES-128-CFB8", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, AES_CFB_128, "AES/CFB-128", Direction::Encrypt);
BENCHMARK_CAPTURE(native, AES_128_CFB, "AES-128-CFB", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, AES_OFB_128, "AES/OFB-128", Direction::Encrypt);
BENCHMARK_CAPTURE(native, AES_128_OFB, "AES-128-OFB", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, AES_CTR, "AES/CTR", Direction::Encrypt);
BENCHMARK_CAPTURE(native, AES_128_CTR, "AES-128-CTR", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, AES_IGE_encrypt, "AES/IGE", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, AES_GCM, "AES/GCM", Direction::Encrypt);
// PKCS7 adds a full 8-byte block to input that is already aligned, so 1048576 bytes become
// 1048584; the rate still counts only the input.
BENCHMARK_CAPTURE(ours, DESede_CBC_PKCS7, "DESede/CBC/PKCS7", Direction::Encrypt);
BENCHMARK_CAPTURE(ours, DESede_GCTR, "DESede/GCTR", Direction::Encrypt);

// A PEM text of a fresh 2048-bit key in the form asked for.
QString freshKeyPem(bool isPublic) {
    // Being static, the key is generated on the first call only, so the public and private PEM
    // texts from separate calls belong to one pair.
    static EVP_PKEY* key = EVP_PKEY_Q_keygen(libraryContext(), nullptr, "RSA", size_t(2048));
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(
        key, isPublic ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR, "PEM",
        isPublic ? "SubjectPublicKeyInfo" : "PrivateKeyInfo", nullptr);
    unsigned char* data = nullptr;
    size_t length = 0;
    // A null data pointer makes the encoder allocate the buffer, which the caller must release
    // with OPENSSL_free once the text is copied out.
    OSSL_ENCODER_to_data(encoder, &data, &length);
    OSSL_ENCODER_CTX_free(encoder);
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(length));
    OPENSSL_free(data);
    return text;
}

void rsaBlocks(benchmark::State& state, Direction direction) {
    const RsaKey publicKey = parsePemKey(freshKeyPem(true));
    const RsaKey privateKey = parsePemKey(freshKeyPem(false));
    // A 256-byte RSA block carries at most 245 bytes under PKCS1 padding, so 4096 bytes need at
    // least 17 blocks, or 4352 bytes sealed.
    const QByteArray plain(4096, 'r');
    const QByteArray sealed =
        processInBlocks(RsaCipher(RsaPadding::Pkcs1, Direction::Encrypt, publicKey), plain);
    const RsaCipher cipher(RsaPadding::Pkcs1, direction,
                           direction == Direction::Encrypt ? publicKey : privateKey);
    const QByteArray& input = direction == Direction::Encrypt ? plain : sealed;
    for (auto _ : state) benchmark::DoNotOptimize(processInBlocks(cipher, input));
    // Decryption also counts the plain size, not the longer sealed input, so both directions
    // report rates on the same basis.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * plain.size());
}
BENCHMARK_CAPTURE(rsaBlocks, RSA_2048_PKCS1_encrypt_4KiB, Direction::Encrypt);
BENCHMARK_CAPTURE(rsaBlocks, RSA_2048_PKCS1_decrypt_4KiB, Direction::Decrypt);

void md5(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(md5Hex(kData));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kData.size());
}
BENCHMARK(md5);

}  // namespace

BENCHMARK_MAIN();

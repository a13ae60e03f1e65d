/*
 * Checks ciphers chosen by name, such as AES/CBC/PKCS7, against published vectors, the openssl
 * command and a counter mode worked out by hand. Nearly all calls go through one helper that
 * parses the name and then runs it, so both naming errors and run errors surface in the same way.
 * Key, iv and input are passed anew each time and no state carries over between calls. Round trips
 * cover combinations without a vector, and the refusal tests fix the exact error texts.
 */
#include "crypto/block_transformation.h"

#include "crypto/crypto_error.h"
#include "crypto_test_support.h"
#include "support/rsa_test_keys.h"

#include <gtest/gtest.h>

namespace quenlo::crypto {
namespace {

// An empty string gives an empty array, which is how the tables express a mode without an iv or a
// message without content.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Parses the name on every call, so a test that expects a refusal need not care whether the parser
// or the cipher raises it.
QByteArray run(const char* name, Direction direction, const QByteArray& key, const QByteArray& iv,
               const QByteArray& input) {
    return runBlockTransformation(parseBlockTransformation(QString::fromLatin1(name)), direction,
                                  key, iv, input);
}

using test::failureOf;

// NIST SP 800-38A F.1 to F.5 (AES-128 unless noted), NIST SP 800-67 and SP 800-20 (Triple DES),
// and the IGE vectors published with OpenSSL's implementation.
constexpr const char* kAesKey = "2b3f4c92420bce57e3989dce43c2c7c5";
constexpr const char* kAesIv = "000102030405060708090a0b0c0d0e0f";
// 64 bytes, four whole AES blocks, so the block modes can run it without padding and chaining
// shows from the second block on.
constexpr const char* kPlain =
    "6bd601d088d6e9cceb786f0a06faf1e44d7b8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// All fields but what and transformation are hex. The results are compared as hex text too, so
// plain and cipher must be written in lower case, as toHex gives them.
struct KnownAnswer {
    const char* what;
    const char* transformation;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

// CFB-128 and OFB-128 agree in their first 16 bytes, because both start by combining the plaintext
// with the enciphered iv, and part from the second block on. The CFB-8 row has 18 bytes, more than
// one block but not two, and still needs no padding. IGE takes an iv of two blocks, 32 bytes for
// AES. The last row names no mode at all and runs as plain ECB, with a 16-byte key that holds two
// DES keys.
const KnownAnswer kKnownAnswers[] = {
    {"F.1.1 ECB-AES128", "AES/ECB", kAesKey, "", kPlain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"F.2.1 CBC-AES128", "AES/CBC", kAesKey, kAesIv, kPlain,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"F.2.5 CBC-AES256", "AES/CBC",
     "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kAesIv, kPlain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"F.3.7 CFB8-AES128", "AES/CFB-8", kAesKey, kAesIv, "6bd601d088d6e9cceb786f0a06faf1e44d7b",
     "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
    {"F.3.13 CFB128-AES128", "AES/CFB-128", kAesKey, kAesIv, kPlain,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"F.4.1 OFB-AES128", "AES/OFB-128", kAesKey, kAesIv, kPlain,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {"F.5.1 CTR-AES128", "AES/CTR", kAesKey, "f0fbc4e6cc98292e97520c3d294b5ac9", kPlain,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"F.5.1 as SIC", "AES/SIC", kAesKey, "f0fbc4e6cc98292e97520c3d294b5ac9", kPlain,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"IGE AES-128 zeros", "AES/IGE", "000102030405060708090a0b0c0d0e0f",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "1a8519a6557be652e9da8e43da4ef4453cf456b4ca488aa383c79c98b34797cb"},
    {"IGE AES-128 text", "AES/IGE", "5468697320697320616e20696d706c65",
     "6d656e746174696f6e206f6620494745206d6f646520666f72204f70656e5353",
     "99706487a1cde613bc6de0b6f24b1c7aa448c8b9c3403e3467a8cad89340f53b",
     "4c2e204c6574277320686f70652042656e20676f74206974207269676874210a"},
    {"SP 800-67 TDES three keys", "DESede/ECB", "0123456789abcdef23456789abcdef01456789abcdef0123",
     "", "54686520717566636b2062726f776e20666f78206a756d70",
     "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    {"SP 800-20 TDES two keys", "DESede", "01010101010101010101010101010101", "",
     "8000000000000000", "95f8a5e5dd31d900"},
};

class KnownAnswerTest : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(KnownAnswerTest, EncryptsAndDecryptsTheVector) {
    const KnownAnswer& c = GetParam();
    const QByteArray key = hex(c.key);
    const QByteArray iv = hex(c.iv);
    EXPECT_EQ(run(c.transformation, Direction::Encrypt, key, iv, hex(c.plain)).toHex(), c.cipher);
    // Decrypts the published ciphertext rather than the output of the line above, so an error made
    // the same way in both directions cannot cancel out.
    EXPECT_EQ(run(c.transformation, Direction::Decrypt, key, iv, hex(c.cipher)).toHex(), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, KnownAnswerTest, ::testing::ValuesIn(kKnownAnswers),
                         [](const auto& info) {
                             // Appended, not "v" + ...: GCC 12's inlined operator+ of a literal
                             // and a string trips a false -Werror=restrict in Release builds.
                             std::string name(1, 'v');
                             // Test names may hold only letters, digits and underscores, so the
                             // text in what, with its dots and spaces, cannot serve. The rows
                             // become v0, v1 and so on.
                             name += std::to_string(info.index);
                             return name;
                         });

// The published GCM test cases 1 to 3, 13 and 14 (no associated data).
struct GcmCase {
    const char* key;
    const char* nonce;
    const char* plain;
    // The ciphertext is as long as the plaintext, and the 16-byte tag follows it. With an empty
    // plaintext the tag is all there is.
    const char* cipherAndTag;
};
const GcmCase kGcmCases[] = {
    {"00000000000000000000000000000000", "000000000000000000000000", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"00000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf"},
    {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985"
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
};

TEST(GcmTest, GivesTheVectorsWithTheTagAppendedAndRefusesAWrongTag) {
    for (const GcmCase& c : kGcmCases) {
        const QByteArray key = hex(c.key);
        const QByteArray nonce = hex(c.nonce);
        EXPECT_EQ(aesGcm(Direction::Encrypt, key, nonce, hex(c.plain)).toHex(), c.cipherAndTag);
        QByteArray sealed = hex(c.cipherAndTag);
        EXPECT_EQ(aesGcm(Direction::Decrypt, key, nonce, sealed).toHex(), c.plain);
        // The named form takes the same path.
        EXPECT_EQ(run("AES/GCM", Direction::Decrypt, key, nonce, sealed).toHex(), c.plain);
        // Flips the lowest bit of the last byte, which belongs to the tag, so the ciphertext stays
        // intact and only the authentication can fail.
        sealed[sealed.size() - 1] = char(sealed.back() ^ 1);
        EXPECT_EQ(failureOf([&] { aesGcm(Direction::Decrypt, key, nonce, sealed); }),
                  "mac check in GCM failed");
    }
    // 15 bytes cannot even hold the 16-byte tag, and this is reported as short input, not as a
    // failed tag.
    EXPECT_EQ(failureOf([] {
                  aesGcm(Direction::Decrypt, QByteArray(16, '\0'), "n", QByteArray(15, 'x'));
              }),
              "Input data too short");
}

// Each padding, by what it appends to 13 and to 16 bytes of a 16-byte block cipher.
TEST(PaddingTest, AppendsAndRemovesItsBytes) {
    struct Case {
        const char* padding;
        const char* after13;
        const char* after16;
    };
    // 13 bytes leave 3 to fill. PKCS7 writes the count into each added byte, ISO7816-4 writes 80
    // and then zeros. On a full block these two add another whole block, so that there is always
    // something to remove, while ZeroBytePadding adds nothing.
    const Case cases[] = {
        {"PKCS7", "030303", "10101010101010101010101010101010"},
        {"ISO7816-4", "800000", "80000000000000000000000000000000"},
        {"ZeroBytePadding", "000000", ""},
    };
    const QByteArray key = hex(kAesKey);
    for (const Case& c : cases) {
        const QByteArray name = QByteArray("AES/ECB/") + c.padding;
        for (const auto& [length, added] : {std::pair{13, c.after13}, {16, c.after16}}) {
            // The text ends in p and not in a zero byte, since zero padding cannot be told apart
            // from zeros that belong to the message.
            const QByteArray plain(length, 'p');
            const QByteArray sealed = run(name, Direction::Encrypt, key, {}, plain);
            // ECB shows the padded plaintext block by block.
            EXPECT_EQ(run("AES/ECB", Direction::Decrypt, key, {}, sealed).toHex(),
                      (plain + hex(added)).toHex())
                << c.padding << " " << length;
            EXPECT_EQ(run(name, Direction::Decrypt, key, {}, sealed), plain) << c.padding;
        }
    }
    // Padding follows the segment of CFB: one byte of PKCS7 for CFB-8.
    EXPECT_EQ(run("AES/CFB-8/PKCS7", Direction::Encrypt, key, hex(kAesIv), "abc").size(), 4);
    // A wrong padding fails the decryption.
    const QByteArray unpadded = run("AES/ECB", Direction::Encrypt, key, {}, QByteArray(16, 'q'));
    // The block ends in q, which is 0x71 or 113, far above the largest PKCS7 count of 16.
    EXPECT_EQ(failureOf([&] { run("AES/ECB/PKCS7", Direction::Decrypt, key, {}, unpadded); }),
              "Pad block corrupted");
    // ISO7816-4 looks for an 80 byte before the trailing zeros, and a block of q has none.
    EXPECT_EQ(failureOf([&] { run("AES/ECB/ISO7816-4", Direction::Decrypt, key, {}, unpadded); }),
              "Pad block corrupted");
}

// Every mode and both ciphers, over lengths that do and do not fill blocks.
TEST(ModeTest, EveryModeRoundTrips) {
    // 41 bytes leave 9 over in 16-byte blocks and 1 over in 8-byte blocks, so no row fills its
    // last block by chance.
    const QByteArray plain = QByteArray("a longer message of forty-one bytes here!");
    struct Case {
        const char* name;
        int keyLength;
        int ivLength;
        // False for a block mode without padding, which accepts whole blocks only. Stream modes
        // and padded modes take the text as it is.
        bool anyLength;
    };
    // The iv length follows the block size, 16 for AES and 8 for DESede, and doubles for IGE.
    // AES/CBC also runs with no iv at all, which must be accepted in both directions.
    const Case cases[] = {
        {"AES/CBC/PKCS7", 16, 16, true},   {"AES/ECB/ISO7816-4", 24, 0, true},
        {"AES/CFB-8", 32, 16, true},       {"AES/CFB-64", 16, 16, true},
        {"AES/OFB-8", 16, 16, true},       {"AES/OFB-64/PKCS7", 16, 16, true},
        {"AES/CTR", 16, 16, true},         {"AES/IGE/PKCS7", 16, 32, true},
        {"AES/IGE", 32, 32, false},        {"DESede/CBC/PKCS7", 24, 8, true},
        {"DESede/CBC/PKCS7", 16, 8, true}, {"DESede/CFB-64", 24, 8, true},
        {"DESede/OFB-32", 24, 8, true},    {"DESede/SIC/ZeroBytePadding", 24, 8, true},
        {"DESede/GCTR", 24, 8, true},      {"DESede/IGE/ISO7816-4", 16, 16, true},
        {"AES/CBC", 16, 0, false},         {"AES/GCM", 16, 12, true},
    };
    for (const Case& c : cases) {
        const QByteArray key(c.keyLength, 'k');
        const QByteArray iv(c.ivLength, 'i');
        // 32 bytes are two whole AES blocks.
        const QByteArray input = c.anyLength ? plain : plain.left(32);
        const QByteArray sealed = run(c.name, Direction::Encrypt, key, iv, input);
        // Without this a mode that returned its input unchanged would pass the round trip. Only
        // the leading part is compared, because padding or a tag can make the output longer.
        EXPECT_NE(sealed.left(input.size()), input) << c.name;
        EXPECT_EQ(run(c.name, Direction::Decrypt, key, iv, sealed), input) << c.name;
    }
}

// Inputs far longer than one chunk of key stream, against the openssl command.
TEST(ModeTest, LongInputsMatchTheOpensslCommand) {
    QByteArray plain;
    // 10007 is 625 blocks of 16 and 7 bytes over. i * 7 alone would repeat every 256 bytes; adding
    // i / 256 shifts each stretch, so byte 0 is 0 and byte 256 is 1, and chunks that were swapped
    // or repeated would show.
    for (int i = 0; i < 10007; ++i) plain += char(i * 7 + i / 256);
    const QByteArray key = hex(kAesKey);
    // The last byte is ff, so the CTR counter has to carry as soon as the second block: feff
    // becomes ff00.
    const QByteArray iv = hex("f0fbc4e6cc98292e97520c3d294b5ac9");
    const QString hexKey = QString::fromLatin1(kAesKey);
    const QString hexIv = QString::fromLatin1(iv.toHex());
    struct Case {
        const char* ours;
        const char* theirs;
    };
    for (const Case& c :
         {Case{"AES/CTR", "-aes-128-ctr"}, Case{"AES/CBC/PKCS7", "-aes-128-cbc"},
          Case{"AES/CFB-8", "-aes-128-cfb8"}, Case{"AES/OFB-128", "-aes-128-ofb"}}) {
        // openssl enc pads block modes with PKCS7 by default, so CBC is paired with that padding
        // here, and the stream modes with none.
        const QByteArray expected =
            quenlo::test::runOpenssl({"enc", c.theirs, "-K", hexKey, "-iv", hexIv}, plain);
        EXPECT_EQ(run(c.ours, Direction::Encrypt, key, iv, plain).toHex(), expected.toHex())
            << c.ours;
        // Decrypts what openssl produced, which tests this direction independently of our own
        // encryption.
        EXPECT_EQ(run(c.ours, Direction::Decrypt, key, iv, expected), plain) << c.ours;
    }
}

// GCTR against its definition, computed here over the bare cipher: the iv is enciphered once,
// then each block's key stream enciphers the two counters after adding C2 and C1.
TEST(ModeTest, GctrFollowsTheGostCounter) {
    const QByteArray key = hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const QByteArray iv = hex("0102030405060708");
    // Naming no mode gives the bare cipher on a single block.
    const auto e = [&](const QByteArray& block) {
        return run("DESede", Direction::Encrypt, key, {}, block);
    };
    // Reads four bytes with the lowest first: 01 02 03 04 gives 0x04030201. The counters are
    // written back below in the same order.
    const auto word = [](const QByteArray& b, int at) {
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
               quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
    };
    const QByteArray start = e(iv);
    quint32 n3 = word(start, 0);
    // Held in 64 bits so that the addition below cannot wrap before the remainder is taken.
    quint64 n4 = word(start, 4);
    QByteArray stream;
    for (int i = 0; i < 2; ++i) {
        // This half simply wraps at 2^32, as unsigned arithmetic does.
        n3 += 16843009u;
        // The other half is reduced by 2^32 - 1 instead. From 0xfffffffe the sum is 0x101010102,
        // and the remainder is 0x01010103, one more than plain wrapping would give.
        n4 = (n4 + 16843012u) % 0xffffffffu;
        QByteArray counters(8, '\0');
        for (int j = 0; j < 4; ++j) {
            counters[j] = char(n3 >> (8 * j));
            counters[4 + j] = char(quint32(n4) >> (8 * j));
        }
        stream += e(counters);
    }
    // Enciphering zeros exposes the key stream itself. 13 bytes take one full 8-byte block and
    // part of a second, which is why two rounds were computed above.
    const QByteArray zeros(13, '\0');
    EXPECT_EQ(run("DESede/GCTR", Direction::Encrypt, key, iv, zeros).toHex(),
              stream.left(13).toHex());
}

TEST(ModeTest, RefusesWhatItCannotRun) {
    const QByteArray key16(16, 'k');
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray iv;
        QByteArray input;
        const char* error;
    };
    // The rows also fix which complaint wins when several apply. AES/CBC with a 20-byte key and
    // one byte of input reports the key, not the incomplete block. The rows with a wrong iv use 16
    // bytes of input, so the iv is their only fault. An empty iv is no error for CBC, whose row
    // goes on to fail on its 17 bytes, but GCM insists on a nonce.
    const Case cases[] = {
        {"AES/XTS", key16, {}, "x", "No algorithm registered for name: AES/XTS"},
        {"Blowfish/CBC", key16, {}, "x", "No algorithm registered for name: Blowfish/CBC"},
        {"AES/CBC/PKCS5", key16, {}, "x", "No algorithm registered for name: AES/CBC/PKCS5"},
        {"AES/CBC/PKCS7/More",
         key16,
         {},
         "x",
         "No algorithm registered for name: AES/CBC/PKCS7/More"},
        {"AES/GCM/PKCS7", key16, {}, "x", "No algorithm registered for name: AES/GCM/PKCS7"},
        {"AES/CFB-x", key16, {}, "x", "No algorithm registered for name: AES/CFB-x"},
        {"AES/CFB-12", key16, {}, "x", "Invalid bit count 12 for a 128-bit block"},
        {"AES/OFB-256", key16, {}, "x", "Invalid bit count 256 for a 128-bit block"},
        {"AES/CBC", QByteArray(20, 'k'), {}, "x", "Invalid AES key length: 20 bytes"},
        {"DESede/CBC", QByteArray(8, 'k'), {}, "x", "Invalid DESede key length: 8 bytes"},
        {"AES/CBC", key16, QByteArray(8, 'i'), QByteArray(16, 'x'),
         "IV must be 16 bytes long, got 8"},
        {"AES/IGE", key16, QByteArray(16, 'i'), QByteArray(16, 'x'),
         "IV must be 32 bytes long, got 16"},
        {"AES/CBC",
         key16,
         {},
         QByteArray(17, 'x'),
         "Input length 17 is not a multiple of the block size 16"},
        {"AES/GCTR", key16, {}, "x", "GCTR can only be used with 64-bit block ciphers"},
        {"DESede/GCM", QByteArray(24, 'k'), "n", "x", "GCM needs a 128-bit block cipher"},
        {"AES/GCM", key16, {}, "x", "GCM needs a nonce"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { run(c.name, Direction::Encrypt, c.key, c.iv, c.input); }),
                  c.error)
            << c.name;
    // With PKCS7 any length can be encrypted, but ciphertext must still come in whole blocks, so
    // 17 bytes fail only when decrypting, and with a message of their own.
    EXPECT_EQ(failureOf([&] {
                  run("AES/CBC/PKCS7", Direction::Decrypt, key16, {}, QByteArray(17, 'x'));
              }),
              "Last block incomplete in decryption");
}

TEST(AesKeyTest, ShortKeysArePaddedWithZeroBytes) {
    // Five bytes grow to 16, so 11 zero bytes are added, which are 22 hex digits.
    EXPECT_EQ(padAesKey("12345").toHex(), "3132333435" + QByteArray(22, '0'));
    EXPECT_EQ(padAesKey(QByteArray(16, 'k')), QByteArray(16, 'k'));
    // Only keys below 16 bytes are filled up. 20 bytes are not extended to 24 and come back as
    // they are, a length the AES modes then refuse.
    EXPECT_EQ(padAesKey(QByteArray(20, 'k')), QByteArray(20, 'k'));
}

}  // namespace
}  // namespace quenlo::crypto

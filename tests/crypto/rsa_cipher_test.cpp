#include "crypto/rsa_cipher.h"

#include "crypto/crypto_error.h"
#include "crypto/rsa_key.h"
#include "crypto_test_support.h"
#include "support/rsa_test_keys.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quenlo::crypto {
namespace {

using quenlo::test::rsaTestKeys;
using quenlo::test::runOpenssl;

using test::failureOf;

QByteArray transform(RsaPadding padding, Direction direction, const QString& pem,
                     const QByteArray& input) {
    return processInBlocks(RsaCipher(padding, direction, parsePemKey(pem)), input);
}

// A PEM text around DER bytes.
QString pem(const char* label, const QByteArray& der) {
    return QStringLiteral("-----BEGIN %1-----\n%2\n-----END %1-----\n")
        .arg(QLatin1String(label), QString::fromLatin1(der.toBase64()));
}

// The textbook key n = 61 * 53 = 3233, e = 17, d = 2753, as PKCS #1 DER (all numbers below
// 2^15, so each is a two-byte or one-byte INTEGER).
QByteArray toyKeyDer(bool isPrivate, int modulus = 3233) {
    const auto integer = [](int v) {
        QByteArray content;
        for (; v > 0; v >>= 8) content.prepend(char(v & 0xff));
        if (content.isEmpty() || quint8(content[0]) & 0x80) content.prepend('\0');
        return QByteArray(1, 0x02) + char(content.size()) + content;
    };
    QByteArray body;
    if (isPrivate)
        for (int v : {0, modulus, 17, 2753, 61, 53, 53, 49, 38}) body += integer(v);
    else
        body = integer(modulus) + integer(17);
    return QByteArray(1, 0x30) + char(body.size()) + body;
}

TEST(RsaKeyTest, ReadsEveryPemFormWithItsKind) {
    const auto& keys = rsaTestKeys();
    struct Case {
        QString text;
        RsaKeyKind kind;
    };
    const Case cases[] = {{keys.pkcs1Public, RsaKeyKind::Public},
                          {keys.spkiPublic, RsaKeyKind::Public},
                          {keys.pkcs1Private, RsaKeyKind::Private},
                          {keys.pkcs8Private, RsaKeyKind::Private}};
    for (const Case& c : cases) {
        const RsaKey key = parsePemKey(c.text);
        EXPECT_EQ(key.kind(), c.kind) << c.text.section('\n', 0, 0).toStdString();
        EXPECT_EQ(key.size(), 256);
    }
    // CR LF and bare CR line ends read the same as LF.
    for (const char* ending : {"\r\n", "\r"}) {
        QString other = keys.spkiPublic;
        other.replace(QLatin1String("\n"), QLatin1String(ending));
        const QByteArray sealed = transform(RsaPadding::Pkcs1, Direction::Encrypt, other, "hi");
        EXPECT_EQ(transform(RsaPadding::Pkcs1, Direction::Decrypt, keys.pkcs8Private, sealed),
                  "hi");
    }
}

TEST(RsaKeyTest, RefusesKeyTextsItCannotRead) {
    const auto& keys = rsaTestKeys();
    QString trailingBlank = keys.spkiPublic;
    trailingBlank.replace(QLatin1String("PUBLIC KEY-----\n"), QLatin1String("PUBLIC KEY----- \n"));
    const QString format = QString::fromLatin1(KeyFormatError::kKeyFormatMessage);
    struct Case {
        QString text;
        QString error;
    };
    const Case cases[] = {
        {trailingBlank, format},
        {QString(), format},
        {QStringLiteral("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA"), format},
        {QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n-----END EC PRIVATE KEY-----"),
         format},
        {QStringLiteral("-----BEGIN PUBLIC KEY-----\nnot*base64\n-----END PUBLIC KEY-----"),
         QStringLiteral("Invalid base64 in the key body")},
        {pem("PUBLIC KEY", QByteArray("\x02\x01\x05", 3)),
         QStringLiteral("The key body is not a DER sequence")},
        // A sequence that holds no key.
        {pem("PUBLIC KEY", QByteArray("\x30\x03\x02\x01\x05", 5)),
         QStringLiteral("Unable to read the PUBLIC KEY body")},
        {pem("RSA PRIVATE KEY", QByteArray("\x30\x03\x02\x01\x05", 5)),
         QStringLiteral("Unable to read the RSA PRIVATE KEY body")},
        {pem("RSA PRIVATE KEY", toyKeyDer(true, 3235)),
         QStringLiteral("RSA private key: p times q is not the modulus")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { parsePemKey(c.text); }), c.error) << c.text.toStdString();
    try {
        parsePemKey(trailingBlank);
        FAIL() << "no failure";
    } catch (const KeyFormatError& e) {
        EXPECT_EQ(e.firstLine(), "-----BEGIN PUBLIC KEY----- ");
    }
}

TEST(RsaCipherTest, RawRsaOfTheTextbookKey) {
    // 65^17 mod 3233 = 2790; one byte in (k - 1), two bytes out.
    const QString publicKey = pem("RSA PUBLIC KEY", toyKeyDer(false));
    const QString privateKey = pem("RSA PRIVATE KEY", toyKeyDer(true));
    EXPECT_EQ(transform(RsaPadding::None, Direction::Encrypt, publicKey, "A").toHex(), "0ae6");
    EXPECT_EQ(transform(RsaPadding::None, Direction::Encrypt, publicKey, "AA").toHex(), "0ae60ae6");
    EXPECT_EQ(
        transform(RsaPadding::None, Direction::Decrypt, privateKey, QByteArray::fromHex("0ae6")),
        "A");
    // The private key works the other way round: 65^2753 mod 3233, undone by the public key.
    const QByteArray signedBlock = transform(RsaPadding::None, Direction::Encrypt, privateKey, "A");
    EXPECT_EQ(transform(RsaPadding::None, Direction::Decrypt, publicKey, signedBlock), "A");
}

TEST(RsaCipherTest, RoundTripsEveryPaddingAndSplitsLongInputs) {
    const auto& keys = rsaTestKeys();
    QByteArray long300;
    for (int i = 0; i < 300; ++i) long300 += char('a' + i % 26);
    struct Case {
        RsaPadding padding;
        int inputBlock;
        QString publicKey;
        QString privateKey;
    };
    const Case cases[] = {
        {RsaPadding::None, 255, keys.pkcs1Public, keys.pkcs1Private},
        {RsaPadding::Pkcs1, 245, keys.spkiPublic, keys.pkcs8Private},
        {RsaPadding::Oaep, 214, keys.pkcs1Public, keys.pkcs8Private},
    };
    for (const Case& c : cases) {
        const RsaCipher encryptor(c.padding, Direction::Encrypt, parsePemKey(c.publicKey));
        EXPECT_EQ(encryptor.inputBlockSize(), c.inputBlock);
        for (const QByteArray& input : {QByteArray(), QByteArray("x"), long300}) {
            const QByteArray sealed = processInBlocks(encryptor, input);
            EXPECT_EQ(sealed.size(), (input.size() + c.inputBlock - 1) / c.inputBlock * 256);
            EXPECT_EQ(transform(c.padding, Direction::Decrypt, c.privateKey, sealed), input)
                << int(c.padding) << " " << input.size();
        }
    }
    // Encryption with the private key (PKCS #1 type 1 or raw), decryption with the public key.
    for (RsaPadding padding : {RsaPadding::Pkcs1, RsaPadding::None}) {
        const QByteArray sealed =
            transform(padding, Direction::Encrypt, keys.pkcs1Private, long300);
        EXPECT_EQ(sealed.size(), 512);
        EXPECT_EQ(transform(padding, Direction::Decrypt, keys.spkiPublic, sealed), long300);
    }
}

TEST(RsaCipherTest, InteroperatesWithTheOpensslCommand) {
    const auto& keys = rsaTestKeys();
    const QByteArray message("message for the other side");
    // Ours to theirs: OAEP (SHA-1, MGF1-SHA-1 are the command's defaults too) and PKCS #1.
    EXPECT_EQ(runOpenssl({"pkeyutl", "-decrypt", "-inkey", keys.privatePath, "-pkeyopt",
                          "rsa_padding_mode:oaep"},
                         transform(RsaPadding::Oaep, Direction::Encrypt, keys.spkiPublic, message)),
              message);
    EXPECT_EQ(
        runOpenssl({"pkeyutl", "-decrypt", "-inkey", keys.privatePath},
                   transform(RsaPadding::Pkcs1, Direction::Encrypt, keys.pkcs1Public, message)),
        message);
    // Theirs to ours: a block encrypted with the private key (a type 1 block without digest),
    // read back with the public key; and public-key encryption read with the private key.
    const QByteArray signedBlock =
        runOpenssl({"pkeyutl", "-sign", "-inkey", keys.privatePath}, message);
    EXPECT_EQ(transform(RsaPadding::Pkcs1, Direction::Decrypt, keys.pkcs1Public, signedBlock),
              message);
    const QByteArray sealed =
        runOpenssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", keys.publicPath}, message);
    EXPECT_EQ(transform(RsaPadding::Pkcs1, Direction::Decrypt, keys.pkcs1Private, sealed), message);
}

TEST(RsaCipherTest, RefusesWrongNamesDirectionsAndInputs) {
    const auto& keys = rsaTestKeys();
    EXPECT_EQ(rsaPaddingFor("RSA/None/NoPadding"), RsaPadding::None);
    EXPECT_EQ(rsaPaddingFor("RSA"), RsaPadding::None);
    EXPECT_EQ(rsaPaddingFor("RSA/PKCS1"), RsaPadding::Pkcs1);
    EXPECT_EQ(rsaPaddingFor("RSA/OAEP"), RsaPadding::Oaep);
    EXPECT_EQ(failureOf([] { rsaPaddingFor("RSA/ECB/PKCS1Padding"); }),
              "No algorithm registered for name: RSA/ECB/PKCS1Padding");
    const QString oaepOnly =
        QStringLiteral("OAEP encrypts with a public key and decrypts with a private key only");
    EXPECT_EQ(failureOf([&] {
                  RsaCipher(RsaPadding::Oaep, Direction::Encrypt, parsePemKey(keys.pkcs1Private));
              }),
              oaepOnly);
    EXPECT_EQ(failureOf([&] {
                  RsaCipher(RsaPadding::Oaep, Direction::Decrypt, parsePemKey(keys.spkiPublic));
              }),
              oaepOnly);
    // A block that is not a PKCS #1 block of this key, and one too large for the modulus.
    EXPECT_EQ(failureOf([&] {
                  transform(RsaPadding::Pkcs1, Direction::Decrypt, keys.pkcs8Private,
                            QByteArray(256, '\x01'));
              }),
              "RSA decryption failed");
    EXPECT_EQ(failureOf([&] {
                  transform(RsaPadding::None, Direction::Decrypt, keys.pkcs8Private,
                            QByteArray(256, '\xff'));
              }),
              "RSA decryption failed");
}

}  // namespace
}  // namespace quenlo::crypto

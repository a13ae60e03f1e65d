#include "script/api_cipher.h"

#include "base/json.h"
#include "crypto/block_transformation.h"
#include "crypto/crypto_error.h"
#include "crypto/rsa_cipher.h"
#include "crypto/rsa_key.h"
#include "runtime/script_host_client.h"
#include "script/script_error.h"
#include "script/script_reference.h"
#include "support/rsa_test_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace quenlo::script {
namespace {

using base::Value;
using quenlo::test::rsaTestKeys;
using quenlo::test::runOpenssl;

// Runs a task on this thread's loop for at most ten seconds; its failure is rethrown here.
Value finish(QCoro::Task<Value> task) {
    const base::ValueFuture future = base::futureOfTask(std::move(task));
    QElapsedTimer clock;
    clock.start();
    while (!future.isReady()) {
        if (clock.elapsed() > 10000) {
            ADD_FAILURE() << "no answer from the script host within 10 s";
            throw std::runtime_error("timed out");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return future.result();
}

QCoro::Task<Value> install(Value setter, RsaDefaultKeySource source) {
    co_await installCipherApis(std::move(setter), std::move(source));
    co_return Value(true);
}

QString literal(const QString& text) {
    return base::toJsonText(Value(text));
}

// The setting that the "$" rule reads, written by the test and read on the host worker.
struct KeySetting {
    std::mutex mutex;
    QString value;  // guarded by mutex
};

// A real script host worker, started by the UI side's client, with the cipher globals set
// through the global setter as the API installer sets them.
class CipherApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("UI_TEST", "true", 1);
        client = std::make_unique<runtime::ScriptHostClient>(
            [](QString) -> QCoro::Task<QString> { co_return QString(); });
        const Value setter = finish(
            client->evaluateInScriptHost(QStringLiteral("(key, val) => { this[key] = val; }")));
        finish(install(setter, [setting = setting] {
            std::lock_guard lock(setting->mutex);
            return setting->value;
        }));
        asReference(setter)->release();
    }
    void TearDown() override { client.reset(); }

    void setDefaultKey(const QString& pem) {
        std::lock_guard lock(setting->mutex);
        setting->value = pem;
    }
    Value evaluate(const QString& code) { return finish(client->evaluateInScriptHost(code)); }
    QString text(const QString& code) {
        return evaluate(code).textOr(QStringLiteral("(not text)"));
    }
    // The message of what the code throws, as the script catches it.
    QString thrown(const QString& code) {
        return text(QStringLiteral("try { %1; 'no failure' } catch (e) { e.message }").arg(code));
    }

    std::shared_ptr<KeySetting> setting = std::make_shared<KeySetting>();
    std::unique_ptr<runtime::ScriptHostClient> client;
};

QString base64Of(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

TEST_F(CipherApiTest, EveryTransformationNameRoundTripsWithTheLibrarysAnswer) {
    struct Case {
        const char* global;
        const char* transformation;
        const char* key;
        const char* iv;
    };
    const Case cases[] = {
        {"aesX", "AES/ECB/PKCS7", "0123456789abcdef", ""},
        {"aesX", "AES/CBC/PKCS7", "0123456789abcdef0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/CBC/ISO7816-4", "key", "fedcba9876543210"},
        {"aesX", "AES/ECB/ZeroBytePadding", "0123456789abcdef", ""},
        {"aesX", "AES/CFB-8", "0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/CFB-128/PKCS7", "0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/OFB-128", "0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/CTR", "0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/SIC/PKCS7", "0123456789abcdef", "fedcba9876543210"},
        {"aesX", "AES/IGE/PKCS7", "0123456789abcdef", "fedcba9876543210fedcba9876543210"},
        {"aesX", "AES/GCM", "0123456789abcdef", "unique nonce"},
        {"aesX", "AES/GCM/NoPadding", "0123456789abcdef", "unique nonce"},
        {"desX", "DESede/CBC/PKCS7", "0123456789abcdef01234567", "01234567"},
        {"desX", "DESede/ECB/PKCS7", "0123456789abcdef", ""},
        {"desX", "DESede/CFB-8", "0123456789abcdef01234567", "01234567"},
        {"desX", "DESede/OFB-64", "0123456789abcdef01234567", "01234567"},
        {"desX", "DESede/GCTR", "0123456789abcdef01234567", "01234567"},
        {"desX", "DESede/IGE/PKCS7", "0123456789abcdef01234567", "0123456789abcdef"},
        {"desX", "AES/CBC/PKCS7", "0123456789abcdef", "fedcba9876543210"},
    };
    const QString plain = QStringLiteral("文本 to protect, forty bytes long or so");
    for (const Case& c : cases) {
        const QString call = QStringLiteral("%1(%2, %3, %4, %5, %6, %7, %8)")
                                 .arg(QLatin1String(c.global), literal(c.transformation));
        const QString key = literal(c.key);
        const QString iv = literal(c.iv);
        const QString sealed = text(call.arg("true", literal(plain), "false", key, iv, "true"));
        const bool isAes = QLatin1String(c.global) == QLatin1String("aesX");
        const QByteArray keyBytes = isAes ? crypto::padAesKey(c.key) : QByteArray(c.key);
        const QByteArray expected =
            isAes && QByteArray(c.transformation).contains("/GCM")
                ? crypto::aesGcm(crypto::Direction::Encrypt, keyBytes, c.iv, plain.toUtf8())
                : crypto::runBlockTransformation(crypto::parseBlockTransformation(c.transformation),
                                                 crypto::Direction::Encrypt, keyBytes, c.iv,
                                                 plain.toUtf8());
        EXPECT_EQ(sealed, base64Of(expected)) << c.transformation;
        EXPECT_EQ(text(call.arg("false", literal(sealed), "true", key, iv, "false")), plain)
            << c.transformation;
    }
    // The bare cipher of desX takes whole blocks.
    EXPECT_EQ(text(QStringLiteral("desX('DESede', false, desX('DESede', true, '16 bytes of text',"
                                  " false, '0123456789abcdef', '', true), true,"
                                  " '0123456789abcdef', '', false)")),
              "16 bytes of text");
}

TEST_F(CipherApiTest, SymmetricCiphersAgreeWithTheOpensslCommand) {
    const QByteArray plain("a message from the site");
    struct Case {
        const char* call;
        QStringList openssl;
    };
    const QString hexKey16 = QString::fromLatin1(QByteArray("0123456789abcdef").toHex());
    const QString hexIv16 = QString::fromLatin1(QByteArray("fedcba9876543210").toHex());
    const Case cases[] = {
        {"aesX('AES/CBC/PKCS7', true, %1, false, '0123456789abcdef', 'fedcba9876543210', true)",
         {"enc", "-aes-128-cbc", "-K", hexKey16, "-iv", hexIv16}},
        // A five-byte key is those bytes and eleven zero bytes.
        {"aesX('AES/ECB/PKCS7', true, %1, false, '12345', '', true)",
         {"enc", "-aes-128-ecb", "-K", "3132333435" + QString(22, QLatin1Char('0'))}},
        {"desX('DESede/CBC/PKCS7', true, %1, false, '0123456789abcdef01234567', '01234567', "
         "true)",
         {"enc", "-des-ede3-cbc", "-K",
          QString::fromLatin1(QByteArray("0123456789abcdef01234567").toHex()), "-iv",
          QString::fromLatin1(QByteArray("01234567").toHex())}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(QString::fromLatin1(c.call).arg(literal(QString::fromLatin1(plain)))),
                  base64Of(runOpenssl(c.openssl, plain)))
            << c.call;
}

TEST_F(CipherApiTest, RsaRunsEveryFormAndSplitsLongInputs) {
    const auto& keys = rsaTestKeys();
    evaluate(QStringLiteral("globalThis.pub = %1; globalThis.pub1 = %2; globalThis.priv = %3;"
                            "globalThis.priv8 = %4; globalThis.long = 'x'.repeat(300);")
                 .arg(literal(keys.spkiPublic), literal(keys.pkcs1Public),
                      literal(keys.pkcs1Private), literal(keys.pkcs8Private)));
    // 300 bytes under PKCS #1 with a 2048-bit key: pieces of 245 and 55 bytes, 512 bytes out.
    const QString sealed =
        text(QStringLiteral("rsaX('RSA/PKCS1', true, true, long, false, pub, true)"));
    EXPECT_EQ(QByteArray::fromBase64(sealed.toLatin1()).size(), 512);
    evaluate(QStringLiteral("globalThis.sealed = %1").arg(literal(sealed)));
    EXPECT_EQ(text(QStringLiteral("rsaX('RSA/PKCS1', false, false, sealed, true, priv8, false)")),
              QString(300, QLatin1Char('x')));
    for (const char* transformation : {"RSA", "RSA/None/NoPadding", "RSA/PKCS1", "RSA/OAEP"})
        EXPECT_EQ(text(QStringLiteral("rsaX(%1, false, false, rsaX(%1, true, true, 'secret 密',"
                                      " false, pub1, true), true, priv, false)")
                           .arg(literal(transformation))),
                  "secret 密")
            << transformation;
    // Encryption with the private key, decryption with the public key.
    EXPECT_EQ(text(QStringLiteral("rsaX('RSA/PKCS1', true, false, rsaX('RSA/PKCS1', false, true,"
                                  " long, false, priv8, true), true, pub, false)")),
              QString(300, QLatin1Char('x')));
    EXPECT_EQ(text(QStringLiteral("typeof rsaX('RSA/PKCS1', true, true, 'a', false, pub, true)")),
              "string");
}

TEST_F(CipherApiTest, DollarTextsAreDecryptedWithTheDefaultKey) {
    const auto& keys = rsaTestKeys();
    // "$" payloads as the site tools make them: PKCS #1 blocks under the private key.
    const auto payload = [&](const QByteArray& data) {
        return QStringLiteral("$") +
               base64Of(runOpenssl({"pkeyutl", "-sign", "-inkey", keys.privatePath}, data));
    };
    const QString plainCall = QStringLiteral(
        "aesX('AES/CBC/PKCS7', true, 'hidden text', false, '0123456789abcdef', "
        "'fedcba9876543210', true)");
    const QString dollarCall =
        QStringLiteral("aesX('AES/CBC/PKCS7', true, %1, false, %2, %3, true)")
            .arg(literal(payload("hidden text")), literal(payload("0123456789abcdef")),
                 literal(payload("fedcba9876543210")));
    const QString format = QString::fromLatin1(crypto::KeyFormatError::kKeyFormatMessage);

    // No key set: the format error.
    EXPECT_EQ(thrown(dollarCall), format);
    setDefaultKey(keys.spkiPublic);
    EXPECT_EQ(text(dollarCall), text(plainCall));
    // rsaX applies it to its input; a "$" in a result stays.
    evaluate(QStringLiteral("globalThis.pub = %1; globalThis.priv = %2")
                 .arg(literal(keys.spkiPublic), literal(keys.pkcs8Private)));
    EXPECT_EQ(text(QStringLiteral("rsaX('RSA/PKCS1', false, false, rsaX('RSA/PKCS1', true, true,"
                                  " %1, false, pub, true), true, priv, false)")
                       .arg(literal(payload("$still dollar")))),
              "$still dollar");
    // Not base64 after the "$".
    EXPECT_EQ(thrown(QStringLiteral("md5X('x'); aesX('AES/ECB', true, '$not base64!', false, "
                                    "'k', '', true)")),
              "Invalid base64 input");
    // A default key that itself starts with "$" is not decrypted again: the format error.
    setDefaultKey(QStringLiteral("$") + base64Of(keys.spkiPublic.toLatin1()));
    EXPECT_EQ(thrown(dollarCall), format);
}

TEST_F(CipherApiTest, FailuresAreThrownAsScriptErrors) {
    const auto& keys = rsaTestKeys();
    QString trailingBlank = keys.spkiPublic;
    trailingBlank.replace(QLatin1String("KEY-----\n"), QLatin1String("KEY----- \n"));
    evaluate(QStringLiteral("globalThis.blank = %1; globalThis.priv = %2;"
                            "globalThis.crlf = %3; globalThis.pub = %4")
                 .arg(literal(trailingBlank), literal(keys.pkcs1Private),
                      literal(QString(keys.spkiPublic).replace("\n", "\r\n")),
                      literal(keys.spkiPublic)));
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"aesX('AES', true, 'x', false, 'k', '', true)",
         "Transformation must name a cipher and a mode: AES"},
        {"aesX('AES/CBC/PKCS7', false, '@@@', true, 'k', '', true)", "Invalid base64 input"},
        {"aesX('AES/CBC/PKCS7', false, 'AAAAAAAAAAAAAAAAAAAAAA==', true, 'k', '', true)",
         "Pad block corrupted"},
        {"aesX('AES/GCM', false, aesX('AES/GCM', true, 'x', false, 'k', 'n', true), true, 'k', "
         "'m', true)",
         "mac check in GCM failed"},
        {"aesX('AES/CBC', true, 'x', false, '01234567890123456789', '', true)",
         "Invalid AES key length: 20 bytes"},
        {"desX('DESede/CBC/PKCS7', true, 'x', false, 'short', '', true)",
         "Invalid DESede key length: 5 bytes"},
        {"desX('DESede/XYZ', true, 'x', false, '0123456789abcdef', '', true)",
         "No algorithm registered for name: DESede/XYZ"},
        {"rsaX('RSA/PKCS1', true, true, 'x', false, blank, true)",
         "Unable to parse key, invalid format."},
        {"rsaX('RSA/PKCS1', true, true, 'x', false, priv, true)", "Expected an RSA public key"},
        {"rsaX('RSA/PKCS1', false, true, 'x', false, pub, true)", "Expected an RSA private key"},
        {"rsaX('RSA/OAEP', false, true, 'x', false, priv, true)",
         "OAEP encrypts with a public key and decrypts with a private key only"},
        {"rsaX('RSA/ECB/OAEPPadding', true, true, 'x', false, pub, true)",
         "No algorithm registered for name: RSA/ECB/OAEPPadding"},
        {"aesX('AES/CBC', 'yes', 'x', false, 'k', '', true)",
         "TypeError: aesX: argument 2 (encrypt) must be a boolean"},
        {"desX('DESede/CBC', true, 5, false, 'k', '', true)",
         "TypeError: desX: argument 3 must be a string"},
        {"md5X()", "TypeError: host function expects 1 arguments, got 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown(QString::fromLatin1(c.code)), QLatin1String(c.error)) << c.code;
    // CR LF line ends read the same as LF.
    EXPECT_EQ(text(QStringLiteral("rsaX('RSA/PKCS1', false, false, rsaX('RSA/PKCS1', true, true,"
                                  " 'crlf', false, crlf, true), true, priv, false)")),
              "crlf");
}

TEST_F(CipherApiTest, TextsAndDigests) {
    EXPECT_EQ(text(QStringLiteral("md5X('')")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(text(QStringLiteral("md5X('中文')")), "a7bac2239fcdcb3a067903d8077c4a07");
    // Flags other than encrypt count only when they are true: a 1 is not base64 output.
    EXPECT_EQ(text(QStringLiteral("aesX('AES/CTR', true, 'abc', false, 'k', '', 1)")).size(), 3);
    // Output decoded as UTF-8 is lenient: a byte that is no UTF-8 becomes U+FFFD.
    EXPECT_EQ(text(QStringLiteral("aesX('AES/CTR', false, aesX('AES/CTR', true, '/w==', true, "
                                  "'k', '', true), true, 'k', '', false)")),
              QString(QChar(0xfffd)));
}

}  // namespace
}  // namespace quenlo::script

#include "script/api_cipher.h"

#include "base/value_future.h"
#include "crypto/base64_text.h"
#include "crypto/block_transformation.h"
#include "crypto/crypto_error.h"
#include "crypto/digest.h"
#include "crypto/rsa_cipher.h"
#include "crypto/rsa_key.h"
#include "script/script_error.h"
#include "script/script_reference.h"

#include <memory>

namespace quenlo::script {

namespace {

using base::Value;
using base::ValueList;
using crypto::Direction;

const QString kDollar = QStringLiteral("$");

QByteArray inputBytes(const QString& text, bool isBase64) {
    if (!isBase64) return text.toUtf8();
    std::optional<QByteArray> bytes = crypto::decodeBase64(text);
    if (!bytes) throw crypto::CryptoError(QStringLiteral("Invalid base64 input"));
    return *bytes;
}

// Lenient on the way out: malformed UTF-8 becomes U+FFFD.
QString outputText(const QByteArray& bytes, bool asBase64) {
    return asBase64 ? QString::fromLatin1(bytes.toBase64()) : QString::fromUtf8(bytes);
}

Direction directionOf(bool encrypt) {
    return encrypt ? Direction::Encrypt : Direction::Decrypt;
}

// rsaTransform without the "$" step: the built-in decryption runs through here, so that a
// default key that itself starts with "$" cannot send the rule round in circles.
QString runRsa(const QString& transformation, bool keyIsPublic, bool encrypt, const QString& input,
               bool inputIsBase64, const QString& pemKey, bool outputAsBase64) {
    const crypto::RsaKey key = crypto::parsePemKey(pemKey);
    const crypto::RsaKeyKind wanted =
        keyIsPublic ? crypto::RsaKeyKind::Public : crypto::RsaKeyKind::Private;
    if (key.kind() != wanted)
        throw crypto::CryptoError(keyIsPublic ? QStringLiteral("Expected an RSA public key")
                                              : QStringLiteral("Expected an RSA private key"));
    const crypto::RsaCipher cipher(crypto::rsaPaddingFor(transformation), directionOf(encrypt),
                                   key);
    return outputText(crypto::processInBlocks(cipher, inputBytes(input, inputIsBase64)),
                      outputAsBase64);
}

// Argument readers: texts must be strings, encrypt a boolean; other flags are set only when true.
QString textArgument(const ValueList& args, int index, const char* global) {
    const Value& value = args[std::size_t(index)];
    if (!value.isText())
        throwScriptError(QStringLiteral("TypeError: %1: argument %2 must be a string")
                             .arg(QLatin1String(global))
                             .arg(index + 1));
    return value.toText();
}

bool encryptArgument(const ValueList& args, int index, const char* global) {
    const Value& value = args[std::size_t(index)];
    if (!value.isBool())
        throwScriptError(QStringLiteral("TypeError: %1: argument %2 (encrypt) must be a boolean")
                             .arg(QLatin1String(global))
                             .arg(index + 1));
    return value.toBool();
}

bool flagArgument(const ValueList& args, int index) {
    const Value& value = args[std::size_t(index)];
    return value.isBool() && value.toBool();
}

Value callRsa(const CipherApi& api, const ValueList& a) {
    return api.rsaTransform(textArgument(a, 0, "rsaX"), flagArgument(a, 1),
                            encryptArgument(a, 2, "rsaX"), textArgument(a, 3, "rsaX"),
                            flagArgument(a, 4), textArgument(a, 5, "rsaX"), flagArgument(a, 6));
}

Value callAes(const CipherApi& api, const ValueList& a) {
    return api.aesTransform(textArgument(a, 0, "aesX"), encryptArgument(a, 1, "aesX"),
                            textArgument(a, 2, "aesX"), flagArgument(a, 3),
                            textArgument(a, 4, "aesX"), textArgument(a, 5, "aesX"),
                            flagArgument(a, 6));
}

Value callDes(const CipherApi& api, const ValueList& a) {
    return api.blockCipherTransform(textArgument(a, 0, "desX"), encryptArgument(a, 1, "desX"),
                                    textArgument(a, 2, "desX"), flagArgument(a, 3),
                                    textArgument(a, 4, "desX"), textArgument(a, 5, "desX"),
                                    flagArgument(a, 6));
}

Value callMd5(const CipherApi&, const ValueList& a) {
    return CipherApi::md5Hex(textArgument(a, 0, "md5X"));
}

struct Handler {
    const char* global;
    int argumentCount;
    Value (*call)(const CipherApi&, const ValueList&);
};

// The globals in the order they are set.
constexpr Handler kHandlers[] = {
    {"rsaX", 7, &callRsa},
    {"aesX", 7, &callAes},
    {"desX", 7, &callDes},
    {"md5X", 1, &callMd5},
};

// Built outside the coroutine: g++ 12 rejects initializer lists inside coroutines.
ValueList setterArguments(const Handler& handler, const std::shared_ptr<const CipherApi>& api) {
    const auto call = handler.call;
    Value function = newHostCallable(
        [api, call](const ValueList& args, const Value&) { return call(*api, args); },
        HostFunctionSpec{handler.argumentCount, handler.argumentCount, false});
    return ValueList{Value(QString::fromLatin1(handler.global)), std::move(function)};
}

}  // namespace

QString CipherApi::applyDollarRule(QString text) const {
    if (!text.startsWith(kDollar)) return text;
    return decryptWithBuiltInKey(text.mid(1));
}

QString CipherApi::decryptWithBuiltInKey(const QString& base64Text) const {
    const QString key = m_defaultKey ? m_defaultKey() : QString();
    return runRsa(QStringLiteral("RSA/PKCS1"), true, false, base64Text, true, key, false);
}

QString CipherApi::rsaTransform(const QString& transformation, bool keyIsPublic, bool encrypt,
                                QString input, bool inputIsBase64, QString pemKey,
                                bool outputAsBase64) const {
    input = applyDollarRule(std::move(input));
    pemKey = applyDollarRule(std::move(pemKey));
    return runRsa(transformation, keyIsPublic, encrypt, input, inputIsBase64, pemKey,
                  outputAsBase64);
}

QString CipherApi::runSymmetric(bool padKey, const QString& transformation, bool encrypt,
                                QString input, bool inputIsBase64, QString key, QString iv,
                                bool outputAsBase64) const {
    input = applyDollarRule(std::move(input));
    key = applyDollarRule(std::move(key));
    iv = applyDollarRule(std::move(iv));
    const QStringList parts = transformation.split(QLatin1Char('/'));
    QByteArray keyBytes = key.toUtf8();
    const QByteArray ivBytes = iv.toUtf8();
    const QByteArray data = inputBytes(input, inputIsBase64);
    if (padKey) {
        if (parts.size() < 2)
            throw crypto::CryptoError(
                QStringLiteral("Transformation must name a cipher and a mode: %1")
                    .arg(transformation));
        keyBytes = crypto::padAesKey(std::move(keyBytes));
        if (parts[1] == QLatin1String("GCM"))
            return outputText(crypto::aesGcm(directionOf(encrypt), keyBytes, ivBytes, data),
                              outputAsBase64);
    }
    const crypto::BlockTransformation named = crypto::parseBlockTransformation(transformation);
    return outputText(
        crypto::runBlockTransformation(named, directionOf(encrypt), keyBytes, ivBytes, data),
        outputAsBase64);
}

QString CipherApi::aesTransform(const QString& transformation, bool encrypt, QString input,
                                bool inputIsBase64, QString key, QString iv,
                                bool outputAsBase64) const {
    return runSymmetric(true, transformation, encrypt, std::move(input), inputIsBase64,
                        std::move(key), std::move(iv), outputAsBase64);
}

QString CipherApi::blockCipherTransform(const QString& transformation, bool encrypt, QString input,
                                        bool inputIsBase64, QString key, QString iv,
                                        bool outputAsBase64) const {
    return runSymmetric(false, transformation, encrypt, std::move(input), inputIsBase64,
                        std::move(key), std::move(iv), outputAsBase64);
}

QString CipherApi::md5Hex(const QString& text) {
    return crypto::md5Hex(text.toUtf8());
}

QCoro::Task<> installCipherApis(base::Value globalSetter, RsaDefaultKeySource defaultKey) {
    const Callable* setter = asCallable(globalSetter);
    if (!setter) throwScriptError(QStringLiteral("the global setter is not a function"));
    const auto api = std::make_shared<const CipherApi>(std::move(defaultKey));
    for (const Handler& handler : kHandlers) {
        const Value result = setter->invoke(setterArguments(handler, api), Value());
        if (const auto future = base::asFuture(result)) co_await *future;
    }
}

}  // namespace quenlo::script

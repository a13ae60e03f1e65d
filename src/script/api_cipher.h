#pragma once

// The cipher and digest globals of site scripts: `rsaX`, `aesX`, `desX` and `md5X`. They are host
// functions that run on the script host worker, synchronously (each call returns its text, not a
// promise); every failure is thrown to the script as a script error. The cipher work itself is
// the crypto library's; this file holds the argument rules, the texts and the "$" rule.

#include "base/value.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quenlo::script {

// The PEM text of the public key that the "$" rule decrypts with (the app's setting
// `rsa_default_key`; "" when none is set, and then every "$" text fails with the key format
// error). Called on the script host worker at each "$" text, so it must be safe to call there: a
// value captured at install time, or a guarded copy that the settings side keeps current.
using RsaDefaultKeySource = std::function<QString()>;

// The host side of the four globals. Immutable; any thread may call it (the key source aside).
class CipherApi {
public:
    explicit CipherApi(RsaDefaultKeySource defaultKey) : m_defaultKey(std::move(defaultKey)) {}

    // `rsaX`: RSA with a PEM key ("RSA", "RSA/None/NoPadding", "RSA/PKCS1", "RSA/OAEP"); long
    // inputs are run in blocks. Throws on any failure (crypto::CryptoError).
    QString rsaTransform(const QString& transformation, bool keyIsPublic, bool encrypt,
                         QString input, bool inputIsBase64, QString pemKey,
                         bool outputAsBase64) const;
    // `aesX`: the key's UTF-8 bytes padded with zero bytes to 16 when shorter; "x/GCM/..." is AES
    // in GCM; the transformation needs at least two parts.
    QString aesTransform(const QString& transformation, bool encrypt, QString input,
                         bool inputIsBase64, QString key, QString iv, bool outputAsBase64) const;
    // `desX`: as aesTransform, with the key as it is and any transformation name the crypto
    // library reads (in practice "DESede/CBC/PKCS7" and the like).
    QString blockCipherTransform(const QString& transformation, bool encrypt, QString input,
                                 bool inputIsBase64, QString key, QString iv,
                                 bool outputAsBase64) const;
    // `md5X`: 32 lower-case hexadecimal digits of the MD5 of the text's UTF-8 bytes.
    static QString md5Hex(const QString& text);

    // The "$" payload: base64 of data encrypted under PKCS #1 v1.5 with the private key that
    // matches the default public key; the UTF-8 text it holds.
    QString decryptWithBuiltInKey(const QString& base64Text) const;

private:
    QString applyDollarRule(QString text) const;
    QString runSymmetric(bool padKey, const QString& transformation, bool encrypt, QString input,
                         bool inputIsBase64, QString key, QString iv, bool outputAsBase64) const;

    RsaDefaultKeySource m_defaultKey;
};

// Sets the four globals in the order `rsaX`, `aesX`, `desX`, `md5X` through the global setter
// (a function that sets a script global from a name and a value, called with a two-element
// argument list, its result awaited). Runs on the worker that holds the setter; the functions
// cross into the script host with the calls. Failures of the setter propagate.
QCoro::Task<> installCipherApis(base::Value globalSetter, RsaDefaultKeySource defaultKey);

}  // namespace quenlo::script

#pragma once

// RSA keys read from PEM texts: PKCS #1 RSAPublicKey ("RSA PUBLIC KEY"), X.509
// SubjectPublicKeyInfo ("PUBLIC KEY"), PKCS #1 RSAPrivateKey ("RSA PRIVATE KEY") and PKCS #8
// PrivateKeyInfo ("PRIVATE KEY"), decoded by OpenSSL's decoders in the process's library context.
// An RsaKey is immutable and may be shared between threads.

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <memory>

struct evp_pkey_st;

namespace quenlo::crypto {

enum class RsaKeyKind { Public, Private };

class RsaKey {
public:
    RsaKeyKind kind() const { return m_kind; }
    // The modulus length in bytes.
    int size() const { return m_size; }
    evp_pkey_st* handle() const { return m_key.get(); }

private:
    friend RsaKey parsePemKey(QStringView text);
    RsaKey(std::shared_ptr<evp_pkey_st> key, RsaKeyKind kind);
    std::shared_ptr<evp_pkey_st> m_key;
    RsaKeyKind m_kind;
    int m_size;
};

// The first line (lines split at CR LF, CR or LF) must be exactly a PEM begin line of one of the
// four labels, else KeyFormatError. The body must decode to an RSA key of that form; a private
// key's primes must multiply to its modulus. Throws CryptoError.
RsaKey parsePemKey(QStringView text);

// The DER bytes of a PEM text's lines: the lines after the leading "-----BEGIN" lines up to the
// first "-----END" line, joined and base64-decoded; they must hold a DER sequence. Throws
// CryptoError.
QByteArray readPemBody(const QStringList& lines);

}  // namespace quenlo::crypto

/*
 * Turns a PEM text into a ready RsaKey, or throws. The first line picks a row of a fixed table,
 * the lines after it are reduced to DER bytes, and an OpenSSL decoder held to that row's structure
 * and to RSA builds the key. A private key must then pass a check of its modulus against its
 * primes before the RsaKey takes shared ownership of the handle.
 */
#include "crypto/rsa_key.h"

#include "crypto/base64_text.h"
#include "crypto/crypto_error.h"
#include "crypto/library_context.h"
#include "crypto/openssl_handles.h"

#include <openssl/core_names.h>

#include <QRegularExpression>

namespace quenlo::crypto {

namespace {

struct PemForm {
    const char* label;
    const char* structure;  // the OpenSSL decoder's name of the body's structure
    RsaKeyKind kind;
};
constexpr PemForm kPemForms[] = {
    {"RSA PUBLIC KEY", "type-specific", RsaKeyKind::Public},
    {"PUBLIC KEY", "SubjectPublicKeyInfo", RsaKeyKind::Public},
    {"RSA PRIVATE KEY", "type-specific", RsaKeyKind::Private},
    {"PRIVATE KEY", "PrivateKeyInfo", RsaKeyKind::Private},
};

// The value pointer starts as null so that OpenSSL allocates the number; the caller owns the
// result through the BigNumPtr.
BigNumPtr bigNumParam(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        throw CryptoError(QStringLiteral("RSA key lacks %1").arg(QLatin1String(name)));
    return BigNumPtr(value);
}

// Multiplies just the first two factors: p = 3 and q = 11 pass with n = 33 and fail with any other
// n. A key lacking a factor already throws in bigNumParam.
void checkPrimes(EVP_PKEY* key) {
    const BigNumPtr n = bigNumParam(key, OSSL_PKEY_PARAM_RSA_N);
    const BigNumPtr p = bigNumParam(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    const BigNumPtr q = bigNumParam(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    BigNumPtr product(BN_new());
    BigNumContextPtr scratch(BN_CTX_new_ex(libraryContext()));
    if (!product || !scratch || BN_mul(product.get(), p.get(), q.get(), scratch.get()) != 1)
        throw CryptoError(QStringLiteral("Out of memory"));
    if (BN_cmp(product.get(), n.get()) != 0)
        throw CryptoError(QStringLiteral("RSA private key: p times q is not the modulus"));
}

}  // namespace

// m_size reads m_key, not the moved-from parameter, which works because m_key is declared before
// it and so is initialised first.
RsaKey::RsaKey(std::shared_ptr<evp_pkey_st> key, RsaKeyKind kind)
    : m_key(std::move(key)), m_kind(kind), m_size(EVP_PKEY_get_size(m_key.get())) {}

QByteArray readPemBody(const QStringList& lines) {
    qsizetype i = 0;
    while (i < lines.size() && lines[i].startsWith(QLatin1String("-----BEGIN"))) ++i;
    QString joined;
    for (; i < lines.size() && !lines[i].startsWith(QLatin1String("-----END")); ++i)
        joined += lines[i];
    const std::optional<QByteArray> der = decodeBase64(joined);
    if (!der) throw CryptoError(QStringLiteral("Invalid base64 in the key body"));
    // 0x30 is the DER tag of a SEQUENCE; the emptiness test comes first because front() needs a
    // byte.
    if (der->isEmpty() || der->front() != char(0x30))
        throw CryptoError(QStringLiteral("The key body is not a DER sequence"));
    return *der;
}

RsaKey parsePemKey(QStringView text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.toString().split(lineBreak);
    // split() keeps empty parts, so even an empty text has a first line and is refused with a
    // KeyFormatError.
    const QString& first = lines.front();
    const PemForm* form = nullptr;
    for (const PemForm& candidate : kPemForms)
        if (first == QStringLiteral("-----BEGIN %1-----").arg(QLatin1String(candidate.label)))
            form = &candidate;
    if (!form) throw KeyFormatError(first);

    const QByteArray der = readPemBody(lines);
    EVP_PKEY* decoded = nullptr;
    const int selection = form->kind == RsaKeyKind::Public ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
    DecoderContextPtr decoder(OSSL_DECODER_CTX_new_for_pkey(&decoded, "DER", form->structure, "RSA",
                                                            selection, libraryContext(), nullptr));
    if (!decoder) throw CryptoError(QStringLiteral("No decoder for %1").arg(form->label));
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    std::size_t length = std::size_t(der.size());
    const int ok = OSSL_DECODER_from_data(decoder.get(), &data, &length);
    // Owned before the result is tested, so a key left behind by a failed decode is freed on the
    // throw; EVP_PKEY_free accepts null.
    std::shared_ptr<evp_pkey_st> key(decoded, EVP_PKEY_free);
    if (ok != 1 || !key)
        throw CryptoError(QStringLiteral("Unable to read the %1 body").arg(form->label));
    if (form->kind == RsaKeyKind::Private) checkPrimes(key.get());
    return RsaKey(std::move(key), form->kind);
}

}  // namespace quenlo::crypto

/*
 * Ties each OpenSSL object type to its free function through unique_ptr, so an early return or a
 * throw still frees the object.
 */
#pragma once

// One owner per OpenSSL object of this library.

#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <memory>

namespace quenlo::crypto {

// The free function is a template argument, so the deleter holds no state. unique_ptr skips it for
// null.
template <auto Free>
struct OpenSslFree {
    template <class T>
    void operator()(T* object) const {
        Free(object);
    }
};

using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using DecoderContextPtr = std::unique_ptr<OSSL_DECODER_CTX, OpenSslFree<OSSL_DECODER_CTX_free>>;
using BigNumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using BigNumContextPtr = std::unique_ptr<BN_CTX, OpenSslFree<BN_CTX_free>>;

}  // namespace quenlo::crypto

#pragma once

// The one OpenSSL library context of the process, with the default provider, and the algorithms
// fetched from it. Any thread: the context is made once, fetched algorithms are kept for the life
// of the process and are read-only.

#include <openssl/types.h>

namespace quenlo::crypto {

OSSL_LIB_CTX* libraryContext();

// The cipher or digest of that OpenSSL name, fetched once; throws CryptoError when the provider
// lacks it. The pointer stays valid for the life of the process; never free it.
const EVP_CIPHER* fetchCipher(const char* name);
const EVP_MD* fetchDigest(const char* name);

// Frees what OpenSSL keeps for the calling thread (its error queue, its random generators). A
// worker thread that used this library calls it last: OpenSSL would otherwise free them only
// after the thread has reported its end, so they may outlive a process that exits right then.
void releaseThreadState();

}  // namespace quenlo::crypto

#include "crypto/library_context.h"

#include "crypto/crypto_error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <map>
#include <mutex>
#include <string>

namespace quenlo::crypto {

namespace {

struct Context {
    OSSL_LIB_CTX* context = nullptr;
    OSSL_PROVIDER* provider = nullptr;  // loaded explicitly: no configuration file decides
    std::mutex mutex;
    std::map<std::string, EVP_CIPHER*> ciphers;  // guarded by mutex
    std::map<std::string, EVP_MD*> digests;      // guarded by mutex
};

Context& context() {
    // Left to the end of the process on purpose: fetched algorithms are handed out as plain
    // pointers to callers on any thread.
    static Context* const instance = [] {
        auto* made = new Context;
        made->context = OSSL_LIB_CTX_new();
        if (made->context) made->provider = OSSL_PROVIDER_load(made->context, "default");
        return made;
    }();
    return *instance;
}

template <class Algorithm, class Fetch>
const Algorithm* fetchOnce(std::map<std::string, Algorithm*>& cache, const char* name,
                           Fetch fetch) {
    Context& c = context();
    std::lock_guard lock(c.mutex);
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    Algorithm* fetched = c.provider ? fetch(c.context, name, nullptr) : nullptr;
    if (!fetched)
        throw CryptoError(QStringLiteral("Algorithm not available: %1").arg(QLatin1String(name)));
    cache.emplace(name, fetched);
    return fetched;
}

}  // namespace

OSSL_LIB_CTX* libraryContext() {
    return context().context;
}

const EVP_CIPHER* fetchCipher(const char* name) {
    return fetchOnce(context().ciphers, name, EVP_CIPHER_fetch);
}

const EVP_MD* fetchDigest(const char* name) {
    return fetchOnce(context().digests, name, EVP_MD_fetch);
}

void releaseThreadState() {
    OPENSSL_thread_stop();
}

}  // namespace quenlo::crypto

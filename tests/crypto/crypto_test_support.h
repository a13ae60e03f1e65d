#pragma once

#include "crypto/crypto_error.h"

#include <QString>

#include <functional>

namespace quenlo::crypto::test {

// The message of the CryptoError that step throws, or "(no failure)".
inline QString failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const CryptoError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

}  // namespace quenlo::crypto::test

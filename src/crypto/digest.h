#pragma once

#include <QByteArrayView>
#include <QString>

namespace quenlo::crypto {

// MD5 (RFC 1321) of the bytes as 32 lower-case hexadecimal digits. Any thread; throws
// CryptoError only when the library lacks MD5.
QString md5Hex(QByteArrayView data);

}  // namespace quenlo::crypto

#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace quenlo::crypto {

// The bytes of a base64 text in the standard alphabet (RFC 4648), or nothing when the text holds
// anything else (a character outside the alphabet, padding in the wrong place). Any thread.
std::optional<QByteArray> decodeBase64(QStringView text);

}  // namespace quenlo::crypto

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QRandomGenerator;

namespace quenlo::base {

// Conversions between bytes and texts that the app's foundations and the site runtime share. Pure
// functions unless said otherwise; any thread.

// The bytes as strict UTF-8 (a leading byte-order mark is kept as a character), or none when
// they are not valid UTF-8.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

// n characters drawn uniformly from the 62 letters and digits of
// "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890" (by index 0 to 61); the empty
// text for n below 1. The one-argument form draws from the process-wide secure generator.
QString randomAlphanumeric(int n);
QString randomAlphanumeric(int n, QRandomGenerator& generator);

// The text of a script file's bytes: bytecode files (more than four bytes beginning "MVQO")
// become "//bb" followed by the standard base64 of all the bytes; any other bytes are strict
// UTF-8. Throws FormatError for bytes that are neither.
QString decodeScriptBytes(const QByteArray& bytes);

// The standard base64 of the text's UTF-8 bytes.
QString base64OfText(const QString& text);

// Percent-decoding of a URI component: "%XY" becomes the byte XY, "+" stays "+", and the bytes
// are read as UTF-8. None for a "%" not followed by two hexadecimal digits or for bytes that are
// not UTF-8.
std::optional<QString> percentDecodeComponent(const QString& text);

}  // namespace quenlo::base

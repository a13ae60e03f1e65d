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

}  // namespace quenlo::base

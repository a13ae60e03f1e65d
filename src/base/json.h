#pragma once

#include "base/value.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quenlo::base {

// A document that is not JSON; what() carries the parser's own message.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses UTF-8 JSON text into a Value. Integers that fit in int64 stay integers ("3"), numbers
// with a fraction or exponent are doubles ("3.0"), larger integers become doubles; object keys keep
// their order (a repeated key keeps its first position and its last value). Throws JsonParseError,
// also for bytes after the document (a NUL included) and for lists and maps nested deeper than
// kMaxValueDepth (kValueTooDeepMessage).
Value parseJson(const QByteArray& utf8);
Value parseJson(const QString& text);

// Writes a Value as compact JSON text. Doubles keep a fraction ("3.0") so they read back as
// doubles; a non-finite double becomes null; bytes are written as a list of integers; handles as
// null. Throws std::length_error for a value nested deeper than kMaxValueDepth.
QByteArray toJson(const Value& value);
QString toJsonText(const Value& value);

}  // namespace quenlo::base

#pragma once

#include "base/text_bytes.h"
#include "base/value.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <concepts>
#include <optional>

namespace quenlo::app {

// Small conversions between bytes, texts and values that several subsystems share. Pure
// functions unless said otherwise; any thread.

using base::base64OfText;
using base::decodeScriptBytes;
using base::decodeUtf8Strict;
using base::randomAlphanumeric;

// The MD5 digest of the text's UTF-8 bytes as 32 lower-case hexadecimal digits (the disk-cache
// key of a network picture).
QString textMd5Hex(const QString& text);

// The text with U+200B after each of its code points (so that a line may break anywhere); the
// empty text unchanged.
QString insertZeroWidthSpaces(const QString& text);

// A colour from a hex text such as "0xFF3366CC" or "ff3366cc": every "0x" removed, the rest read
// as a base-16 integer whose low 32 bits are the ARGB value. Opaque black when it does not parse.
QColor parseHexColor(const QString& text);

// The map's value at key when present and of type T (int64, double, bool, text, list or map; an
// int is not a double), else `fallback`.
template <class T>
T mapValueOr(T fallback, const QString& key, const base::ValueMap& map) {
    const base::Value* v = map.find(key);
    if (!v) return fallback;
    if constexpr (std::same_as<T, bool>) {
        return v->isBool() ? v->toBool() : fallback;
    } else if constexpr (std::same_as<T, double>) {
        return v->isDouble() ? v->toDouble() : fallback;
    } else if constexpr (std::integral<T>) {
        return v->isInt() ? T(v->toInt()) : fallback;
    } else if constexpr (std::same_as<T, QString>) {
        return v->isText() ? v->toText() : fallback;
    } else if constexpr (std::same_as<T, base::ValueList>) {
        return v->isList() ? v->toList() : fallback;
    } else if constexpr (std::same_as<T, base::ValueMap>) {
        return v->isMap() ? v->toMap() : fallback;
    } else {
        static_assert(std::same_as<T, base::Value>, "mapValueOr: unsupported type");
        return *v;
    }
}

}  // namespace quenlo::app

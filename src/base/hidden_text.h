#pragma once

#include <QString>

namespace quenlo::base {

// The scrambled form in which the app keeps a few built-in texts (the built-in configuration
// address, the special address prefixes) and the start-up notice stamps: the text's UTF-8 bytes
// XOR a repeating key, as URL-safe base64 without "=" padding. Pure functions, any thread.

// Scrambles a text with the key's UTF-8 bytes, or with the built-in default key when `key` is
// empty. The empty text comes back unchanged. Throws StateError("eec string") on a text that is
// not valid UTF-16 (a lone surrogate), which could not come back unchanged.
QString encodeHiddenText(const QString& text, const QString& key = {});

// Restores a scrambled text with the default key. The empty text comes back unchanged. Accepts
// the URL-safe and the standard base64 alphabet, with or without padding. Throws
// StateError("dec string") for text that is not base64 or does not unscramble to UTF-8.
QString decodeHiddenText(const QString& hidden);

}  // namespace quenlo::base

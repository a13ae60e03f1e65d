#pragma once

#include <QString>

#include <optional>

namespace quenlo::server {

// A URI as the server reads request targets: scheme, authority, path and query kept in their
// encoded form. Parsing percent-encodes characters that may not stand in their part, removes
// "." and ".." segments of an absolute path, and leaves valid percent-escapes as they are.
struct RequestUri {
    QString scheme;  // empty for a relative URI
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    // Throws FormatError on text that is no URI (a bad scheme, a bad authority character).
    static RequestUri parse(const QString& text);
    QString toString() const;
    // The path and query, as a relative URI.
    RequestUri relative() const { return {{}, std::nullopt, path, query, std::nullopt}; }
};

// Decodes percent-escapes (and "+" as a blank when `plusIsSpace`) as UTF-8. On an escape that is
// not two hex digits or bytes that are not UTF-8, returns none and sets `error`.
std::optional<QString> decodePercentUtf8(QStringView text, bool plusIsSpace, QString* error);

}  // namespace quenlo::server

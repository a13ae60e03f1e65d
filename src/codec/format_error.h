#pragma once

#include "base/value.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace quenlo::codec {

// Input that a decoder refuses. what() (and message()) is the text shown to callers; source is
// what was refused (a two-byte code as an integer, or the whole input as bytes); offset is the
// position in the input where it is known. Safe to copy to another thread.
class FormatError : public std::runtime_error {
public:
    FormatError(const QString& message, base::Value source,
                std::optional<qsizetype> offset = std::nullopt)
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_source(std::move(source)),
          m_offset(offset) {}

    const QString& message() const { return m_message; }
    const base::Value& source() const { return m_source; }
    std::optional<qsizetype> offset() const { return m_offset; }

private:
    QString m_message;
    base::Value m_source;
    std::optional<qsizetype> m_offset;
};

}  // namespace quenlo::codec

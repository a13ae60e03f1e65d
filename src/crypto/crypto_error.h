#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::crypto {

// Every failure of this library: an unknown algorithm name, a bad key, iv or input length, a
// padding or tag that does not check out, a key text that cannot be read.
class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A key text whose first line is none of the PEM begin lines read here. The message is always
// kKeyFormatMessage; the offending line is kept apart so that it never leaks into the message.
class KeyFormatError : public CryptoError {
public:
    static constexpr const char* kKeyFormatMessage = "Unable to parse key, invalid format.";
    explicit KeyFormatError(QString firstLine)
        : CryptoError(QString::fromLatin1(kKeyFormatMessage)), m_firstLine(std::move(firstLine)) {}
    const QString& firstLine() const { return m_firstLine; }

private:
    QString m_firstLine;
};

}  // namespace quenlo::crypto

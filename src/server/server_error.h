#pragma once

#include "base/value.h"

#include <QString>

#include <stdexcept>

namespace quenlo::server {

// A bad argument to the server framework: the argument's name, what is wrong and the offending
// value. what() reads "Invalid argument (name): message: value".
class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError(QString name, QString message, base::Value value = {});
    const QString& name() const { return m_name; }
    const QString& message() const { return m_message; }
    const base::Value& value() const { return m_value; }

private:
    QString m_name;
    QString m_message;
    base::Value m_value;
};

// An operation that the object's state does not allow (a body read twice, an empty cascade).
class InvalidStateError : public std::logic_error {
public:
    explicit InvalidStateError(const QString& message);
};

// A list that must not change while it is walked did change.
class ConcurrentModificationError : public std::logic_error {
public:
    explicit ConcurrentModificationError(const QString& message);
};

// Text that could not be parsed (a URI, a media type, a number).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message);
};

// The text form of a value inside an error message: text as it is, anything else as JSON.
QString valueText(const base::Value& value);

}  // namespace quenlo::server

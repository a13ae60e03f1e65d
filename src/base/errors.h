#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::base {

// The error kinds that the foundations report to their callers (texts, settings, addresses);
// what() is the message in UTF-8.

// A stored or given text does not have the form it must have (a setting that does not parse,
// bytes that are not UTF-8).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A value of another type than the one asked for.
class TypeError : public std::runtime_error {
public:
    explicit TypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An operation that cannot be done in the object's state ("eec string", "dec string").
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An index or part that is missing from a text.
class RangeError : public std::out_of_range {
public:
    explicit RangeError(const QString& message) : std::out_of_range(message.toStdString()) {}
};

}  // namespace quenlo::base

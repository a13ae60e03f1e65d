#pragma once

#include <QString>

#include <stdexcept>

namespace quenlo::player {

// Why a player command failed. what() is the message as UTF-8.
class PlayerError : public std::runtime_error {
public:
    explicit PlayerError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The player is in no state for the command ("Already disposed.", or its engine failed to start).
class PlayerStateError : public PlayerError {
public:
    using PlayerError::PlayerError;
};

// An argument was rejected ("Must be greater than 0.0" for the argument "rate").
class PlayerArgumentError : public PlayerError {
public:
    PlayerArgumentError(const QString& name, double value, const QString& message)
        : PlayerError(message), m_name(name), m_value(value) {}
    const QString& name() const { return m_name; }
    double value() const { return m_value; }

private:
    QString m_name;
    double m_value;
};

// The platform has no such command ("[volume] is not implemented").
class PlayerNotImplementedError : public PlayerError {
public:
    using PlayerError::PlayerError;
};

}  // namespace quenlo::player

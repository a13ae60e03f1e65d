/*
 * Composes the what() text of the server's exceptions once, at construction. InvalidArgumentError
 * also keeps its parts, so that a catcher such as handleRequest can branch on the argument's name.
 */
#include "server/server_error.h"

#include "base/json.h"

namespace quenlo::server {

namespace {

// An empty name or a none value drops its part: "port", "too big" and 70000 give "Invalid argument
// (port): too big: 70000".
std::string argumentText(const QString& name, const QString& message, const base::Value& value) {
    QString text = QStringLiteral("Invalid argument");
    if (!name.isEmpty()) text += QStringLiteral(" (%1)").arg(name);
    text += QStringLiteral(": ") + message;
    if (!value.isNone()) text += QStringLiteral(": ") + valueText(value);
    return text.toStdString();
}

}  // namespace

// The base class is initialised first, so argumentText reads the arguments before the members move
// them away.
InvalidArgumentError::InvalidArgumentError(QString name, QString message, base::Value value)
    : std::invalid_argument(argumentText(name, message, value)),
      m_name(std::move(name)),
      m_message(std::move(message)),
      m_value(std::move(value)) {}

InvalidStateError::InvalidStateError(const QString& message)
    : std::logic_error(("Bad state: " + message).toStdString()) {}

ConcurrentModificationError::ConcurrentModificationError(const QString& message)
    : std::logic_error(message.toStdString()) {}

FormatError::FormatError(const QString& message)
    : std::runtime_error(("FormatException: " + message).toStdString()) {}

QString valueText(const base::Value& value) {
    return value.isText() ? value.toText() : base::toJsonText(value);
}

}  // namespace quenlo::server

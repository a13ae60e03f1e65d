#pragma once

#include "base/value.h"

#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace quenlo::script {

// An error of the script layer as plain texts: what scripts see as an Error and what crosses
// between workers. Immutable, so it may be read on any thread.
class ScriptError : public base::Handle {
public:
    ScriptError(QString message, QString stack)
        : m_message(std::move(message)), m_stack(std::move(stack)) {}
    QString kind() const override { return QStringLiteral("error"); }
    const QString& message() const { return m_message; }
    const QString& stack() const { return m_stack; }

private:
    QString m_message;
    QString m_stack;
};
using ScriptErrorPtr = std::shared_ptr<const ScriptError>;

// A ScriptError raised on the host side.
class ScriptException : public std::exception {
public:
    explicit ScriptException(ScriptErrorPtr error)
        : m_error(std::move(error)), m_what(m_error->message().toStdString()) {}
    const char* what() const noexcept override { return m_what.c_str(); }
    const ScriptErrorPtr& error() const { return m_error; }

private:
    ScriptErrorPtr m_error;
    std::string m_what;
};

// The host's current call stack as text (one frame a line).
QString currentHostStack();

// A new error with the given stack, or the current host stack when none is given.
ScriptErrorPtr makeScriptError(const QString& message, const QString* stack = nullptr);
base::Value scriptErrorValue(ScriptErrorPtr error);
// The ScriptError inside a value, or null.
ScriptErrorPtr asScriptError(const base::Value& value);
[[noreturn]] void throwScriptError(const QString& message);
[[noreturn]] void throwScriptError(ScriptErrorPtr error);

// Any caught failure as a ScriptError: a ScriptException's own error; otherwise the failure's
// text with the current host stack.
ScriptErrorPtr fillScriptError(std::exception_ptr error);

}  // namespace quenlo::script

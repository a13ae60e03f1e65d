#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace quenlo::base {

class Value;

// Ordered from the most talkative to silence; None is only a minimum.
enum class LogLevel { Debug, Info, Warning, Error, None };

// The Qt logging categories of the app's lines and of the player engine's (libmpv's) messages.
// QT_LOGGING_RULES switches their levels, e.g. "quenlo.debug=true" or "quenlo.mpv.debug=true".
inline constexpr char kAppLogCategory[] = "quenlo";
inline constexpr char kEngineLogCategory[] = "quenlo.mpv";

// The app's log facade. Any thread may call it. A message is written when its level is at or
// above the minimum level: the one set with setMinimumLogLevel, else the lowest level that the
// "quenlo" category shows (info and above unless QT_LOGGING_RULES says otherwise; debug only when
// asked). Lines go to stderr as "<label> <category>: <message>"; a test may divert them with
// LogCapture.
void logAtLevel(LogLevel level, const QString& message);
inline void logError(const QString& message) {
    logAtLevel(LogLevel::Error, message);
}
inline void logWarning(const QString& message) {
    logAtLevel(LogLevel::Warning, message);
}
inline void logInfo(const QString& message) {
    logAtLevel(LogLevel::Info, message);
}
inline void logDebug(const QString& message) {
    logAtLevel(LogLevel::Debug, message);
}

// One debug line built with QDebug's stream operators (unquoted texts, blanks between the parts)
// and written through logDebug when the statement ends, so it shows only where debug lines are
// asked for. Nothing is formatted while they are not. Lives for one statement:
// `base::DebugLine() << "Player:" << what;`.
class DebugLine {
public:
    DebugLine();
    ~DebugLine();
    DebugLine(const DebugLine&) = delete;
    DebugLine& operator=(const DebugLine&) = delete;

    template <class T>
    DebugLine& operator<<(const T& part) {
        if (m_stream) *m_stream << part;
        return *this;
    }

private:
    QString m_text;
    std::optional<QDebug> m_stream;
};

void logError(const std::exception& error);
void logError(const Value& message);
inline void logError(const char* message) {
    logError(QString::fromUtf8(message));
}

// A message of the player engine, under the "quenlo.mpv" category: written when that category
// shows its level (warnings and errors by default), whatever the facade's minimum.
void logEngineMessage(LogLevel level, const QString& message);
// The lowest level the engine category shows (None when it shows nothing).
LogLevel engineLogLevel();

// The minimum level in effect (see logAtLevel).
LogLevel minimumLogLevel();
void setMinimumLogLevel(LogLevel level);

// Text of a caught exception of any type, for logging from a catch (...) block.
QString describeCurrentException();

// For tests: while alive, sets the minimum level and collects every written line (label and
// message) instead of printing it; restores the previous level and output when destroyed.
class LogCapture {
public:
    explicit LogCapture(LogLevel minimum = LogLevel::Debug);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The app category's lines written so far (thread-safe snapshot).
    QStringList lines() const;
    // Messages written so far at the given level under `category`, without labels.
    QStringList messages(LogLevel level, const char* category = kAppLogCategory) const;
    void clear();

private:
    int m_previous;
};

}  // namespace quenlo::base

#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace quenlo::base {

class Value;

// Ordered from the most talkative to silence; a message carries Debug or Error, None is only a
// minimum.
enum class LogLevel { Debug, Error, None };

// The app's log facade. Any thread may call it. A message is written when its level is at or
// above the minimum level, which is None (nothing written) until something lowers it. Lines go to
// the console as "<label>  <message>"; a test may divert them with LogCapture.
void logAtLevel(LogLevel level, const QString& message);
inline void logError(const QString& message) { logAtLevel(LogLevel::Error, message); }
inline void logDebug(const QString& message) { logAtLevel(LogLevel::Debug, message); }
void logError(const std::exception& error);
void logError(const Value& message);
inline void logError(const char* message) { logError(QString::fromUtf8(message)); }

// The configured minimum level; None when nothing set it.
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

    // Lines written so far (thread-safe snapshot).
    QStringList lines() const;
    // Messages written so far at the given level, without labels.
    QStringList messages(LogLevel level) const;
    void clear();

private:
    LogLevel m_previous;
};

}  // namespace quenlo::base

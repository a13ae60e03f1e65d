#include "base/app_log.h"

#include "base/json.h"
#include "base/value.h"

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>
#include <unistd.h>

namespace quenlo::base {

namespace {

struct LogState {
    std::atomic<int> minimum{int(LogLevel::None)};
    QMutex mutex;
    // guarded by mutex: where lines go while a LogCapture is alive
    std::optional<std::vector<std::pair<LogLevel, QString>>> captured;
};

LogState& state() {
    static LogState s;
    return s;
}

struct LevelLabel {
    LogLevel level;
    const char* label;
    const char* colour;
};
constexpr LevelLabel kLabels[] = {
    {LogLevel::Debug, "[D]", "\x1b[38;5;244m"},
    {LogLevel::Error, "[E]", "\x1b[38;5;196m"},
};

const LevelLabel& labelOf(LogLevel level) {
    for (const auto& l : kLabels)
        if (l.level == level) return l;
    return kLabels[0];
}

}  // namespace

void logAtLevel(LogLevel level, const QString& message) {
    LogState& s = state();
    if (int(level) < s.minimum.load(std::memory_order_relaxed) || level == LogLevel::None) return;
    {
        QMutexLocker lock(&s.mutex);
        if (s.captured) {
            s.captured->emplace_back(level, message);
            return;
        }
    }
    const LevelLabel& l = labelOf(level);
    const QByteArray text = message.toUtf8();
    // Empty time part between label and message, as the console printer lays lines out.
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s%s  %s\x1b[0m\n", l.colour, l.label, text.constData());
    else
        std::fprintf(stderr, "%s  %s\n", l.label, text.constData());
}

void logError(const std::exception& error) { logError(QString::fromUtf8(error.what())); }

void logError(const Value& message) {
    logError(message.isText() ? message.toText() : toJsonText(message));
}

LogLevel minimumLogLevel() { return LogLevel(state().minimum.load()); }

void setMinimumLogLevel(LogLevel level) { state().minimum.store(int(level)); }

QString describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

LogCapture::LogCapture(LogLevel minimum) : m_previous(minimumLogLevel()) {
    {
        QMutexLocker lock(&state().mutex);
        state().captured.emplace();
    }
    setMinimumLogLevel(minimum);
}

LogCapture::~LogCapture() {
    setMinimumLogLevel(m_previous);
    QMutexLocker lock(&state().mutex);
    state().captured.reset();
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&state().mutex);
    QStringList out;
    for (const auto& [level, message] : *state().captured)
        out << QString::fromUtf8(labelOf(level).label) + QStringLiteral("  ") + message;
    return out;
}

QStringList LogCapture::messages(LogLevel level) const {
    QMutexLocker lock(&state().mutex);
    QStringList out;
    for (const auto& [l, message] : *state().captured)
        if (l == level) out << message;
    return out;
}

void LogCapture::clear() {
    QMutexLocker lock(&state().mutex);
    state().captured->clear();
}

}  // namespace quenlo::base

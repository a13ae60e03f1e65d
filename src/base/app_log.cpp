/*
 * Decides whether a log line is shown and sends it to stderr, or to a list in memory while a
 * LogCapture is alive. App lines are held against the process-wide minimum or, when none is set,
 * the levels of their Qt category; engine messages ask only their own category. Both paths meet in
 * write(), which picks the destination under the mutex. The minimum is atomic, so lines that are
 * filtered out never touch that mutex.
 */
#include "base/app_log.h"

#include "base/json.h"
#include "base/value.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace quenlo::base {

namespace {

// Info and above unless QT_LOGGING_RULES says otherwise.
Q_LOGGING_CATEGORY(appCategory, kAppLogCategory, QtInfoMsg)
// The engine probes absent hardware decoders and sound servers at info level: warnings and above.
Q_LOGGING_CATEGORY(engineCategory, kEngineLogCategory, QtWarningMsg)

// The minimum when none was set: the app category's levels decide.
constexpr int kFollowCategory = -1;

struct CapturedLine {
    LogLevel level;
    // Only the pointer is kept: the callers here pass the static category names, which outlive
    // every capture.
    const char* category;
    QString message;
};

struct LogState {
    std::atomic<int> minimum{kFollowCategory};
    QMutex mutex;
    // guarded by mutex: where lines go while a LogCapture is alive
    std::optional<std::vector<CapturedLine>> captured;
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
    {LogLevel::Info, "[I]", "\x1b[38;5;39m"},
    {LogLevel::Warning, "[W]", "\x1b[38;5;214m"},
    {LogLevel::Error, "[E]", "\x1b[38;5;196m"},
};

// None has no row in the table and would get the debug label, but neither log path lets that level
// through to write().
const LevelLabel& labelOf(LogLevel level) {
    for (const auto& l : kLabels)
        if (l.level == level) return l;
    return kLabels[0];
}

bool categoryShows(const QLoggingCategory& category, LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return category.isDebugEnabled();
        case LogLevel::Info:
            return category.isInfoEnabled();
        case LogLevel::Warning:
            return category.isWarningEnabled();
        case LogLevel::Error:
            return category.isCriticalEnabled();
        case LogLevel::None:
            break;
    }
    return false;
}

LogLevel lowestShown(const QLoggingCategory& category) {
    for (LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        if (categoryShows(category, level)) return level;
    return LogLevel::None;
}

void write(LogLevel level, const char* category, const QString& message) {
    LogState& s = state();
    {
        // The lock ends with this block, so the conversion and printing below do not hold up other
        // threads.
        QMutexLocker lock(&s.mutex);
        if (s.captured) {
            s.captured->push_back({level, category, message});
            return;
        }
    }
    const LevelLabel& l = labelOf(level);
    const QByteArray text = message.toUtf8();
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s%s %s: %s\x1b[0m\n", l.colour, l.label, category, text.constData());
    else
        std::fprintf(stderr, "%s %s: %s\n", l.label, category, text.constData());
}

}  // namespace

void logAtLevel(LogLevel level, const QString& message) {
    if (level == LogLevel::None) return;
    const int minimum = state().minimum.load(std::memory_order_relaxed);
    // Levels compare by their enum positions: with a minimum of Warning (2), Info (1) is dropped
    // and Error (3) passes; a minimum of None (4) stops them all.
    const bool shown =
        minimum == kFollowCategory ? categoryShows(appCategory(), level) : int(level) >= minimum;
    if (shown) write(level, kAppLogCategory, message);
}

void logEngineMessage(LogLevel level, const QString& message) {
    if (categoryShows(engineCategory(), level)) write(level, kEngineLogCategory, message);
}

DebugLine::DebugLine() {
    // Without a stream, operator<< skips each part and the destructor writes nothing.
    if (minimumLogLevel() != LogLevel::Debug) return;
    m_stream.emplace(&m_text);
    m_stream->noquote();
}

DebugLine::~DebugLine() {
    if (!m_stream) return;
    m_stream.reset();  // the stream hands its text over when it ends
    // QDebug puts a blank after each part, so one is left at the end of the line.
    if (m_text.endsWith(QLatin1Char(' '))) m_text.chop(1);
    logDebug(m_text);
}

LogLevel engineLogLevel() {
    return lowestShown(engineCategory());
}

void logError(const std::exception& error) {
    logError(QString::fromUtf8(error.what()));
}

void logError(const Value& message) {
    logError(message.isText() ? message.toText() : toJsonText(message));
}

LogLevel minimumLogLevel() {
    const int minimum = state().minimum.load();
    return minimum == kFollowCategory ? lowestShown(appCategory()) : LogLevel(minimum);
}

void setMinimumLogLevel(LogLevel level) {
    state().minimum.store(int(level));
}

// Rethrows the exception being handled to learn its type; outside a catch block the bare throw
// would end the program.
QString describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

LogCapture::LogCapture(LogLevel minimum) : m_previous(state().minimum.load()) {
    {
        QMutexLocker lock(&state().mutex);
        state().captured.emplace();
    }
    // The list is in place before the minimum changes, so lines that the new level lets through
    // are collected, not printed.
    setMinimumLogLevel(minimum);
}

LogCapture::~LogCapture() {
    // The constructor's order reversed: the old level returns while lines still go to the list.
    // The raw integer is put back, so "none was set" (-1) survives too.
    state().minimum.store(m_previous);
    QMutexLocker lock(&state().mutex);
    state().captured.reset();
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&state().mutex);
    QStringList out;
    // Engine messages are collected as well but left out here; messages() returns them when given
    // their category.
    for (const CapturedLine& line : *state().captured)
        if (std::strcmp(line.category, kAppLogCategory) == 0)
            out << QString::fromUtf8(labelOf(line.level).label) + QStringLiteral("  ") +
                       line.message;
    return out;
}

QStringList LogCapture::messages(LogLevel level, const char* category) const {
    QMutexLocker lock(&state().mutex);
    QStringList out;
    for (const CapturedLine& line : *state().captured)
        if (line.level == level && std::strcmp(line.category, category) == 0) out << line.message;
    return out;
}

void LogCapture::clear() {
    QMutexLocker lock(&state().mutex);
    state().captured->clear();
}

}  // namespace quenlo::base

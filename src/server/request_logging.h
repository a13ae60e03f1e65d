#pragma once

#include "server/handler.h"

#include <QDateTime>

#include <functional>

namespace quenlo::server {

// Receives one log entry per request; isError marks a failed request.
using RequestLogger = std::function<void(const QString& text, bool isError)>;

// Prints the entry to standard output, after "[ERROR] " when isError is set.
void defaultRequestLogger(const QString& text, bool isError);

// A handler that logs every request of `inner`: on a response one line with the start time, the
// elapsed time, the method, the status and the path; on a failure the time, method, path, error
// and trace, after which the failure goes on to the caller.
Handler logRequests(Handler inner, RequestLogger logger = defaultRequestLogger);

// The parts of the log line, for callers that log the same way.
QString requestLogLine(const QDateTime& start, qint64 elapsedMicros, const QString& method,
                       int status, const QString& pathAndQuery);
// Elapsed time as hours, minutes and seconds with six fractional digits ("0:00:00.012345").
QString formatElapsed(qint64 micros);

}  // namespace quenlo::server

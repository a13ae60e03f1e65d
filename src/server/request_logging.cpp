#include "server/request_logging.h"

#include "server/serving.h"

#include <QElapsedTimer>

#include <cstdio>

namespace quenlo::server {

namespace {

QString pathAndQuery(const ServerRequest& request) {
    QString text = request.requestedUri().path;
    if (request.requestedUri().query && !request.requestedUri().query->isEmpty())
        text += u'?' + *request.requestedUri().query;
    return text;
}

QCoro::Task<ServerResponsePtr> logOne(Handler inner, RequestLogger logger,
                                      ServerRequestPtr request) {
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer watch;
    watch.start();
    ServerResponsePtr response;
    std::exception_ptr failure;
    try {
        response = co_await inner(request);
    } catch (...) {
        failure = std::current_exception();
    }
    const qint64 micros = watch.nsecsElapsed() / 1000;
    if (failure) {
        CaughtError e;
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            e = currentError();
        }
        logger(start.toString(u"yyyy-MM-dd HH:mm:ss.zzz") + u'\t' + formatElapsed(micros) + u'\t' +
                   request->method() + u'\t' + pathAndQuery(*request) + u'\n' + e.text + u'\n' +
                   e.trace,
               true);
        std::rethrow_exception(failure);
    }
    if (response)
        logger(requestLogLine(start, micros, request->method(), response->statusCode(),
                              pathAndQuery(*request)),
               false);
    co_return response;
}

}  // namespace

void defaultRequestLogger(const QString& text, bool isError) {
    const QByteArray line = ((isError ? QStringLiteral("[ERROR] ") : QString()) + text).toUtf8();
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

QString formatElapsed(qint64 micros) {
    const qint64 hours = micros / 3'600'000'000LL;
    const qint64 minutes = micros / 60'000'000LL % 60;
    const qint64 seconds = micros / 1'000'000 % 60;
    const qint64 fraction = micros % 1'000'000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fraction, 6, 10, QLatin1Char('0'));
}

QString requestLogLine(const QDateTime& start, qint64 elapsedMicros, const QString& method,
                       int status, const QString& pathAndQuery) {
    return start.toString(Qt::ISODateWithMs) + u' ' +
           formatElapsed(elapsedMicros).rightJustified(15, u' ') + u' ' +
           method.leftJustified(7, u' ') + QStringLiteral(" [") + QString::number(status) +
           QStringLiteral("] ") + pathAndQuery;
}

Handler logRequests(Handler inner, RequestLogger logger) {
    return [inner, logger](ServerRequestPtr request) {
        return logOne(inner, logger, std::move(request));
    };
}

}  // namespace quenlo::server

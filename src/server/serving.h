#pragma once

#include "platform/http_server.h"
#include "server/handler.h"

#include <QHostAddress>

#include <functional>
#include <memory>

namespace quenlo::server {

// Context keys of the serving layer: the platform's connection information on requests (a map
// of remoteAddress, remotePort, localAddress, localPort), and output buffering on responses.
inline constexpr char kConnectionInfoKey[] = "server.io.connection_info";
inline constexpr char kBufferOutputKey[] = "server.io.buffer_output";

// The X-Powered-By text of responses that set none.
inline constexpr char kPoweredBy[] = "Quenlo server framework";

// Where the serving layer's error reports go (each one the three lines of logTopLevelError). By
// default they are written to standard error; a test may catch them.
using ErrorLog = std::function<void(const QString& text)>;
void writeToStandardError(const QString& text);

// Binds the platform server on address and port (0: the system picks; read the bound port from
// the server) and serves `handler` on it. `shared` lets the port be shared with another shared
// listener of this process. Throws std::runtime_error when the bind fails. The server serves until
// it is closed or destroyed; it lives on the calling thread.
std::unique_ptr<platform::HttpServer> serveHttp(Handler handler, const QHostAddress& address,
                                                quint16 port, bool shared = false,
                                                ErrorLog errorLog = writeToStandardError);

// Serves every request of `server` with `handler`, each as its own task; nothing a handler or a
// stream throws leaves the event loop.
void serveRequests(platform::HttpServer& server, Handler handler,
                   ErrorLog errorLog = writeToStandardError);

// Builds the request, calls the handler and writes its response (or the error answer); finishes
// when the response has been handed to the platform.
QCoro::Task<> handleRequest(platform::HttpExchangePtr exchange, Handler handler, ErrorLog errorLog);

// Writes `response` on the exchange: status, headers in lower case, the transfer coding,
// X-Powered-By and date, then the body with back-pressure. Releases the body and runs the
// response's completion callback exactly once, whether the response was written whole, failed or
// the client left. A client that left is one debug line of the app log; any other failure is an
// error report. A response that cannot be written (a content-length that is no decimal integer,
// a content-type that is no media type, a body already read) is logged and answered 500.
void writeResponse(const ServerResponsePtr& response, const platform::HttpExchangePtr& exchange,
                   const ErrorLog& errorLog);

// "ERROR - " and the local date and time, the message, the (terse) trace: three lines.
void logTopLevelError(const QString& message, const QString& trace, const ErrorLog& errorLog);

// Logs the request's method and path (and query) with `message`, and yields the 500 answer.
ServerResponsePtr logHandlerError(const ServerRequest& request, const QString& message,
                                  const QString& trace, const ErrorLog& errorLog);

// The text and the (terse) trace of the exception being handled, inside a catch block. C++
// exceptions carry no stack, so the trace names the exception's type.
struct CaughtError {
    QString text;
    QString trace;
};
CaughtError currentError();

}  // namespace quenlo::server

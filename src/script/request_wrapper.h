#pragma once

// The request wrapper: every outgoing HTTP request of the app (configuration and script loading,
// the script request API, the loopback routes) goes through safeRequest over one
// QNetworkAccessManager per worker thread, made on first use. The wrapper logs each request with
// its secrets masked, applies the base options, turns the answer into the kind of result the caller
// asks for, and can run a request on a thread of its own, relaying a streamed body back chunk by
// chunk with flow control.
//
// Threads: call on any thread that runs a Qt event loop; the request, its reply and a streamed
// body belong to that thread. Failures: the returned task fails with RequestError (network
// failure, time-out, refused status, cancel, redirect limit) or base::JsonParseError (a body that
// is not JSON when a parsed value is wanted); the wrapper logs them and lets them through.

#include "base/value.h"
#include "platform/byte_stream.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

class QNetworkAccessManager;

namespace quenlo::script {

// How the body of a response arrives: text (decoded as UTF-8), a parsed JSON value, bytes, or a
// stream of byte chunks read as they arrive.
enum class ResponseType { Plain, Json, Bytes, Stream };

using RequestHeaders = std::vector<std::pair<QString, QString>>;
// Response header names in lower case, each with its values in order.
using ResponseHeaders = std::vector<std::pair<QString, QStringList>>;

// Per-request options. Unset fields keep the client's base options: GET, plain text, statuses
// 200-299 succeed, no send or receive time-out, redirects followed (at most 5 in a row).
struct RequestOptions {
    QString method;  // empty: GET; sent upper-cased
    RequestHeaders headers;
    std::optional<ResponseType> responseType;
    // True for a status that is a success; unset: 200-299.
    std::function<bool(int status)> validateStatus;
    std::optional<int> sendTimeoutMs;     // from the start of the upload to its end
    std::optional<int> receiveTimeoutMs;  // the longest pause while waiting for the answer
    // The largest body accepted; a longer one (by its declared length, or as it arrives) fails
    // the request. Unset: no bound. Streamed bodies are not bounded.
    std::optional<qint64> maxBodyBytes;
    QString contentType;  // empty: none unless a header gives one
    bool followRedirects = true;
    int maxRedirects = 5;
    // Keep the body of an answer whose status is refused, so that the failure carries the whole
    // response. The wrapper forces this on for every request (see safeRequest).
    bool receiveDataWhenStatusError = false;
};

// One field of a multipart form body: a bytes value becomes a file part of type
// application/octet-stream without a file name, any other value a text field.
struct FormField {
    QString name;
    base::Value value;
};

// A request body: none, data (text and bytes as given; maps and lists as JSON; anything else in
// its text form), or a multipart form.
struct RequestBody {
    enum class Kind { None, Data, Form };
    Kind kind = Kind::None;
    base::Value data;
    std::vector<FormField> fields;

    static RequestBody of(base::Value data) { return {Kind::Data, std::move(data), {}}; }
    static RequestBody form(std::vector<FormField> fields) {
        return {Kind::Form, {}, std::move(fields)};
    }
};

// One answer. `data` holds the body as its response type made it (text, bytes or a parsed value);
// a streamed body is in `stream` instead, owned by whoever holds the response.
struct HttpResponse {
    QString url;     // the address that answered (after redirects)
    QString method;  // the method sent
    int statusCode = 0;
    ResponseHeaders headers;
    base::Value data;
    platform::ByteStreamPtr stream;
    // The client undid the body's content coding (it asked for one itself), so the body no longer
    // matches the content-encoding and content-length headers it came with.
    bool bodyDecoded = false;

    // The values of a header (name in any letter case), empty when absent.
    QStringList headerValues(const QString& name) const;
};

// A failed request. Kind BadResponse (a status refused by the status test) carries the response.
class RequestError : public std::runtime_error {
public:
    enum class Kind {
        Cancel,
        ConnectionTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadResponse,
        Connection,
        Unknown
    };
    RequestError(Kind kind, const QString& message, std::optional<HttpResponse> response = {})
        : std::runtime_error(message.toStdString()),
          m_kind(kind),
          m_message(message),
          m_response(std::move(response)) {}
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const std::optional<HttpResponse>& response() const { return m_response; }

private:
    Kind m_kind;
    QString m_message;
    std::optional<HttpResponse> m_response;
};

// The message of a cancelled request.
inline const QString kRequestCancelledMessage =
    QStringLiteral("The request was manually cancelled by the user.");

// Cancels the requests it was given to. Copies share one state; any thread may cancel, and the
// cancel reaches a request on whichever thread it runs (a request on a thread of its own too).
// Cancelling twice does nothing more.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    // Runs fn on the calling thread (through its event loop) when the token is cancelled, or soon
    // when it is already; gives an id for unsubscribe.
    std::int64_t subscribe(std::function<void()> fn) const;
    void unsubscribe(std::int64_t id) const;
    bool sameAs(const CancelToken& other) const { return m_state == other.m_state; }

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// What the caller wants back: the response itself, the body text as received, or the body parsed
// as JSON.
enum class ResultKind { Response, Text, Parsed };
using RequestResult = std::variant<HttpResponse, QString, base::Value>;

// The response as the wanted kind: Response gives it unchanged; Text the body text (a bytes body
// decoded as UTF-8); Parsed a parsed body as it is, or the body text parsed as JSON (throws
// base::JsonParseError). Text and Parsed fail with RequestError for a streamed body.
RequestResult convertResponseByKind(HttpResponse response, ResultKind kind);

// Everything of a call but the address and the result kind.
struct RequestCall {
    std::optional<CancelToken> cancelToken;
    // Runs the request on a thread of its own; a streamed body is relayed back with flow control
    // (the caller's reads pace the far thread), and cancelling the stream ends that thread.
    bool inOwnWorker = false;
    std::optional<RequestOptions> options;
    // Appended to the address, percent-encoded, in order; values in their text form.
    std::optional<base::ValueMap> queryParameters;
    RequestBody body;
};

// Sends one request and converts its answer. The options are copied, with
// receiveDataWhenStatusError forced on (fresh options get it too).
QCoro::Task<RequestResult> safeRequest(QString url, ResultKind kind, RequestCall call = {});

// safeRequest without a body: the entry most callers use.
QCoro::Task<RequestResult> requestWithOptions(QString url, ResultKind kind,
                                              std::optional<CancelToken> cancelToken = {},
                                              std::optional<base::ValueMap> queryParameters = {},
                                              std::optional<RequestOptions> options = {},
                                              bool inOwnWorker = false);

// This thread's HTTP client, made on first use with the base options. Lives as long as the thread.
QNetworkAccessManager& sharedHttpClient();
// Makes this thread's client when it is not made yet.
void ensureHttpClientSetUp();
// Deletes this thread's client, if it has one, with the replies left for deletion. A worker thread
// calls it at the end of its run, while the thread is still whole: a client deleted among the
// thread's exit handlers leaves the thread's event data behind. The application thread's client
// is released by the application object's end.
void releaseHttpClient();

// The headers of an upstream response fit to pass on downstream: without the hop-by-hop headers
// (transfer-encoding, connection, keep-alive, upgrade) and, when the client has decoded the body,
// without content-encoding and content-length, which describe the body as it was sent.
ResponseHeaders relayableHeaders(const HttpResponse& response);

// Threads started for requests that have not ended yet (for tests and shut-down).
int liveRequestWorkerCount();

// The address and headers as the request log writes them: the values of credential headers
// (Authorization, Proxy-Authorization, Cookie, Set-Cookie), of query parameters named like
// tokens or keys, and the password of an address are replaced by "***".
QString maskedAddressForLog(const QString& url);
QString maskedHeaderValueForLog(const QString& name, const QString& value);
// A configuration or script address as the log may show it: the token of a repository form, the
// password of a basic-auth form and secret query values masked, a long inline text cut short.
QString maskedSourceAddressForLog(const QString& address);

}  // namespace quenlo::script

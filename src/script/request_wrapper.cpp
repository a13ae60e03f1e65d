#include "script/request_wrapper.h"

#include "base/app_log.h"
#include "base/json.h"
#include "base/worker_mailbox.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <coroutine>
#include <deque>
#include <map>
#include <mutex>

namespace quenlo::script {

using base::Value;
using base::ValueList;
using base::ValueMap;
using platform::ByteStream;
using platform::ByteStreamPtr;
using platform::StreamRead;

namespace {

constexpr int kConnectTimeoutMs = 50'000;
// A streamed body is read off the socket into at most this much memory before the client stops
// reading, so a slow consumer slows the server down instead of filling memory. Smaller buffers
// stall the client on fast links (bench/request_bench).
constexpr qint64 kStreamReadBuffer = 16 * 1024 * 1024;
// The largest chunk a streamed body hands out at once.
constexpr qint64 kMaxChunk = 1024 * 1024;
const QString kMask = QStringLiteral("***");

// ---------------------------------------------------------------------------------------------
// Masking for the request log.

const char* const kCredentialHeaders[] = {"authorization", "proxy-authorization", "cookie",
                                          "set-cookie"};
// Parts of query parameter names that mark a credential (access_token, api_key, sign, auth...).
const char* const kSecretNameParts[] = {"token", "key", "sign", "auth", "secret", "password"};

bool isCredentialHeader(const QString& name) {
    for (const char* h : kCredentialHeaders)
        if (name.compare(QLatin1String(h), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isSecretParameter(const QString& name) {
    const QString lower = name.toLower();
    for (const char* part : kSecretNameParts)
        if (lower.contains(QLatin1String(part))) return true;
    return false;
}

QString textForm(const Value& value) {
    switch (value.type()) {
        case Value::Type::None:
            return QStringLiteral("null");
        case Value::Type::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case Value::Type::Int:
            return QString::number(value.toInt());
        case Value::Type::Double:
            return QString::number(value.toDouble());
        case Value::Type::Text:
            return value.toText();
        case Value::Type::Bytes:
            return QStringLiteral("<%1 bytes>").arg(value.toBytes().size());
        case Value::Type::List:
        case Value::Type::Map:
            return base::toJsonText(value);
        case Value::Type::Handle:
            return value.toHandle()->kind();
    }
    return {};
}

QString headersTextForm(const RequestHeaders& headers) {
    QStringList parts;
    for (const auto& [name, value] : headers)
        parts << name + QStringLiteral(": ") + maskedHeaderValueForLog(name, value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString headersTextForm(const ResponseHeaders& headers) {
    QStringList parts;
    for (const auto& [name, values] : headers) {
        QStringList masked;
        for (const QString& v : values) masked << maskedHeaderValueForLog(name, v);
        parts << name + QStringLiteral(": ") + masked.join(QStringLiteral(", "));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString bodyTextForm(const RequestBody& body) {
    if (body.kind == RequestBody::Kind::Form) {
        QStringList fields;
        for (const auto& field : body.fields)
            fields << field.name + QLatin1Char(':') + textForm(field.value);
        return fields.join(QLatin1Char(','));
    }
    return textForm(body.data);
}

QString responseTextForm(const HttpResponse& response) {
    QString body = response.stream ? QStringLiteral("<stream>") : textForm(response.data);
    return QString::number(response.statusCode) + QLatin1Char(' ') +
           headersTextForm(response.headers) + QLatin1Char(' ') + body;
}

QString kindName(RequestError::Kind kind) {
    switch (kind) {
        case RequestError::Kind::Cancel:
            return QStringLiteral("request cancelled");
        case RequestError::Kind::ConnectionTimeout:
            return QStringLiteral("connection timeout");
        case RequestError::Kind::SendTimeout:
            return QStringLiteral("send timeout");
        case RequestError::Kind::ReceiveTimeout:
            return QStringLiteral("receive timeout");
        case RequestError::Kind::BadResponse:
            return QStringLiteral("bad response");
        case RequestError::Kind::Connection:
            return QStringLiteral("connection error");
        case RequestError::Kind::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

// The request log: one debug line for the request, one for its body, and on failure one for the
// error and one for the response it got.
void logRequest(const QString& url, const QString& method, const RequestHeaders& headers,
                const RequestBody& body) {
    if (base::minimumLogLevel() != base::LogLevel::Debug) return;
    base::logDebug(QStringLiteral("请求url：") + maskedAddressForLog(url) +
                   QStringLiteral("\n请求类型：") + method + QStringLiteral("\n请求头：") +
                   headersTextForm(headers));
    if (body.kind != RequestBody::Kind::None)
        base::logDebug(QStringLiteral("请求参数: ") + bodyTextForm(body));
}

void logFailure(const QString& url, std::exception_ptr error) {
    if (base::minimumLogLevel() != base::LogLevel::Debug) return;
    QString text;
    const HttpResponse* response = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const RequestError& e) {
        text = QStringLiteral("RequestError [%1]: %2").arg(kindName(e.kind()), e.message());
        if (e.response()) response = &*e.response();
        // Qt's error texts name the address: keep its secrets out of the log.
        text.replace(url, maskedAddressForLog(url));
        base::logDebug(QStringLiteral("请求异常: ") + text);
        if (response)
            base::logDebug(QStringLiteral("请求异常信息: ") + responseTextForm(*response));
        return;
    } catch (...) {
        text = base::describeCurrentException();
    }
    base::logDebug(QStringLiteral("请求异常: ") + text);
}

// ---------------------------------------------------------------------------------------------
// Headers and statuses.

ResponseHeaders readResponseHeaders(const QNetworkReply& reply) {
    ResponseHeaders headers;
    for (const auto& [rawName, rawValue] : reply.rawHeaderPairs()) {
        const QString name = QString::fromLatin1(rawName).toLower();
        // The client joins repeated Set-Cookie lines with a line feed.
        QStringList values;
        if (name == QLatin1String("set-cookie"))
            values = QString::fromLatin1(rawValue).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        else
            values << QString::fromLatin1(rawValue);
        auto it = std::find_if(headers.begin(), headers.end(),
                               [&](const auto& h) { return h.first == name; });
        if (it == headers.end())
            headers.emplace_back(name, values);
        else
            it->second << values;
    }
    return headers;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// A reply error that only reports the answer's HTTP status: the reply still carries a response.
bool isStatusError(QNetworkReply::NetworkError error) {
    const int e = int(error);
    return (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
}

bool statusAccepted(const RequestOptions& options, int status) {
    if (options.validateStatus) return options.validateStatus(status);
    return status >= 200 && status <= 299;
}

QString headerValue(const RequestHeaders& headers, const char* name) {
    for (const auto& [n, v] : headers)
        if (n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool hasHeader(const RequestHeaders& headers, const char* name) {
    for (const auto& h : headers)
        if (h.first.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Completion of one request, awaited by a coroutine and resumed through the awaiting thread's
// loop, never inside the reply's signal that completed it.

struct Outcome {
    std::optional<HttpResponse> response;
    std::exception_ptr error;
};

struct OutcomeState {
    bool done = false;
    Outcome outcome;
    std::coroutine_handle<> waiter;
    std::shared_ptr<base::Mailbox> mailbox = base::Mailbox::current();

    void complete(Outcome result) {
        if (done) return;
        done = true;
        outcome = std::move(result);
        if (waiter) {
            auto handle = std::exchange(waiter, {});
            mailbox->post([handle] { handle.resume(); });
        }
    }
};

// Holds the state by plain pointer: the awaiting coroutine keeps it alive, and a temporary awaiter
// owning a counted pointer is not safe to use in co_await with this compiler.
struct OutcomeAwaiter {
    OutcomeState* state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) const { state->waiter = handle; }
    HttpResponse await_resume() const {
        if (state->outcome.error) std::rethrow_exception(state->outcome.error);
        return std::move(*state->outcome.response);
    }
};

// ---------------------------------------------------------------------------------------------
// A streamed body over a reply: chunks are read as they arrive; the reply stops reading the
// socket while its buffer is full.

class ReplyBodyStream final : public ByteStream,
                              public std::enable_shared_from_this<ReplyBodyStream> {
public:
    ReplyBodyStream(QNetworkReply* reply, std::optional<int> receiveTimeoutMs,
                    std::optional<CancelToken> token)
        : m_reply(reply), m_receiveTimeoutMs(receiveTimeoutMs), m_token(std::move(token)) {}

    void attach() {
        std::weak_ptr<ReplyBodyStream> weak = weak_from_this();
        auto wake = [weak] {
            if (auto self = weak.lock()) self->deliver();
        };
        m_context = std::make_unique<QObject>();
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_context.get(), wake);
        QObject::connect(m_reply, &QNetworkReply::finished, m_context.get(), wake);
        if (m_receiveTimeoutMs) {
            m_timer = new QTimer(m_context.get());
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [weak] {
                if (auto self = weak.lock()) self->fail(QStringLiteral("receive timeout"));
            });
        }
        if (m_token)
            m_subscription = m_token->subscribe([weak] {
                if (auto self = weak.lock()) self->fail(kRequestCancelledMessage);
            });
    }

    ~ReplyBodyStream() override { release(); }

    void read(Reader reader) override {
        if (!m_reply) return;
        m_reader = std::move(reader);
        deliver();
    }

    void cancel() override {
        m_reader = nullptr;
        release();
    }

private:
    void deliver() {
        if (!m_reader || !m_reply) return;
        if (m_failure) {
            auto reader = std::exchange(m_reader, nullptr);
            const QString text = *m_failure;
            release();
            reader(StreamRead::failure(text));
            return;
        }
        if (m_reply->bytesAvailable() > 0) {
            if (m_timer) m_timer->stop();
            QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), kMaxChunk));
            auto reader = std::exchange(m_reader, nullptr);
            reader(StreamRead::chunk(std::move(chunk)));
            return;
        }
        if (m_reply->isFinished()) {
            auto reader = std::exchange(m_reader, nullptr);
            const auto error = m_reply->error();
            const QString text = m_reply->errorString();
            release();
            if (error == QNetworkReply::NoError || isStatusError(error))
                reader(StreamRead::end());
            else
                reader(StreamRead::failure(text));
            return;
        }
        if (m_timer) m_timer->start(*m_receiveTimeoutMs);
    }

    void fail(const QString& text) {
        if (!m_reply || m_failure) return;
        m_failure = text;
        m_reply->abort();
        deliver();
    }

    void release() {
        if (m_token && m_subscription) m_token->unsubscribe(std::exchange(m_subscription, 0));
        if (!m_reply) return;
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        // Only our own connections go; the client's own ones carry the abort to its connection.
        m_context.reset();
        m_timer = nullptr;
        if (!reply->isFinished()) reply->abort();
        reply->deleteLater();
    }

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QObject> m_context;  // the receiver of our connections to the reply
    QTimer* m_timer = nullptr;           // child of m_context
    std::optional<int> m_receiveTimeoutMs;
    std::optional<CancelToken> m_token;
    std::int64_t m_subscription = 0;
    std::optional<QString> m_failure;
    Reader m_reader;
};

// ---------------------------------------------------------------------------------------------
// One request on this thread, through its redirects, to its response or failure.

class RequestRun : public QObject {
public:
    RequestRun(QUrl url, RequestOptions options, RequestBody body, std::optional<CancelToken> token,
               std::shared_ptr<OutcomeState> outcome)
        : m_url(std::move(url)),
          m_options(std::move(options)),
          m_body(std::move(body)),
          m_token(std::move(token)),
          m_outcome(std::move(outcome)) {
        m_method = m_options.method.isEmpty() ? QStringLiteral("GET") : m_options.method.toUpper();
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
        if (m_token)
            m_subscription = m_token->subscribe([self = QPointer<RequestRun>(this)] {
                if (self) self->abortWith(RequestError::Kind::Cancel, kRequestCancelledMessage);
            });
    }

    ~RequestRun() override {
        if (m_token && m_subscription) m_token->unsubscribe(m_subscription);
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
    }

    void start() {
        if (m_token && m_token->isCancelled()) {
            finishWith(RequestError(RequestError::Kind::Cancel, kRequestCancelledMessage));
            return;
        }
        send();
    }

private:
    QByteArray encodedBody() {
        const Value& data = m_body.data;
        if (data.isText()) return data.toText().toUtf8();
        if (data.isBytes()) return data.toBytes();
        if (data.isMap() || data.isList()) return base::toJson(data);
        if (data.isNone()) return {};
        return textForm(data).toUtf8();
    }

    QHttpMultiPart* makeForm() {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& field : m_body.fields) {
            QHttpPart part;
            QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(field.name);
            if (field.value.isBytes()) {
                part.setHeader(QNetworkRequest::ContentTypeHeader,
                               QStringLiteral("application/octet-stream"));
                part.setBody(field.value.toBytes());
            } else {
                part.setBody(textForm(field.value).toUtf8());
            }
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            multipart->append(part);
        }
        return multipart;
    }

    void send() {
        QNetworkRequest request(m_url);
        // Redirects are followed here, under our own rule; cookies are only what the caller sends.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : m_options.headers)
            request.setRawHeader(name.toUtf8(), value.toUtf8());
        const bool hasContentType = hasHeader(m_options.headers, "content-type");
        if (!m_options.contentType.isEmpty() && !hasContentType)
            request.setHeader(QNetworkRequest::ContentTypeHeader, m_options.contentType);
        else if (!hasContentType && m_body.kind == RequestBody::Kind::Data &&
                 (m_body.data.isMap() || m_body.data.isList()))
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/json"));

        QNetworkAccessManager& client = sharedHttpClient();
        const QByteArray verb = m_method.toLatin1();
        if (m_body.kind == RequestBody::Kind::Form) {
            QHttpMultiPart* form = makeForm();
            if (!m_options.contentType.isEmpty() || hasContentType) {
                // A content type of the caller's keeps the form's boundary.
                QString type = hasContentType ? headerValue(m_options.headers, "content-type")
                                              : m_options.contentType;
                if (!type.contains(QLatin1String("boundary=")))
                    type += QStringLiteral("; boundary=") + QString::fromLatin1(form->boundary());
                request.setRawHeader("Content-Type", type.toUtf8());
            }
            m_reply = client.sendCustomRequest(request, verb, form);
            form->setParent(m_reply);
            m_hasUpload = true;
        } else if (m_body.kind == RequestBody::Kind::Data && !m_body.data.isNone()) {
            m_reply = client.sendCustomRequest(request, verb, encodedBody());
            m_hasUpload = true;
        } else if (m_method == QLatin1String("GET")) {
            m_reply = client.get(request);
        } else if (m_method == QLatin1String("HEAD")) {
            m_reply = client.head(request);
        } else {
            m_reply = client.sendCustomRequest(request, verb);
        }
        if (responseType() == ResponseType::Stream) m_reply->setReadBufferSize(kStreamReadBuffer);
        m_phase = Phase::Connecting;
        m_timer.start(kConnectTimeoutMs);
        connect(m_reply, &QNetworkReply::requestSent, this, [this] { onRequestSent(); });
        connect(m_reply, &QNetworkReply::uploadProgress, this,
                [this](qint64 sent, qint64 total) { onUploadProgress(sent, total); });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    ResponseType responseType() const {
        return m_options.responseType.value_or(ResponseType::Plain);
    }

    void startReceiveWait() {
        m_phase = Phase::Receiving;
        if (m_options.receiveTimeoutMs)
            m_timer.start(*m_options.receiveTimeoutMs);
        else
            m_timer.stop();
    }

    void onRequestSent() {
        if (m_phase == Phase::Connecting || m_phase == Phase::Sending) startReceiveWait();
    }

    void onUploadProgress(qint64 sent, qint64 total) {
        if (!m_hasUpload || m_phase > Phase::Sending) return;
        if (sent > 0 && total > 0 && sent >= total) {
            startReceiveWait();
        } else if (sent > 0 && m_phase == Phase::Connecting) {
            m_phase = Phase::Sending;
            if (m_options.sendTimeoutMs)
                m_timer.start(*m_options.sendTimeoutMs);
            else
                m_timer.stop();
        }
    }

    // Every byte of the answer, its head included, is progress: the receive time-out counts the
    // longest pause between two.
    void onProgress() {
        if (m_phase == Phase::Receiving && m_options.receiveTimeoutMs)
            m_timer.start(*m_options.receiveTimeoutMs);
    }

    void onReadyRead() {
        onProgress();
        if (m_options.maxBodyBytes && responseType() != ResponseType::Stream &&
            m_reply->bytesAvailable() > *m_options.maxBodyBytes)
            refuseLargeBody();
    }

    void refuseLargeBody() {
        abortWith(RequestError::Kind::Unknown,
                  QStringLiteral("The response body is larger than %1 bytes.")
                      .arg(*m_options.maxBodyBytes));
    }

    void onTimeout() {
        switch (m_phase) {
            case Phase::Connecting:
                abortWith(RequestError::Kind::ConnectionTimeout,
                          QStringLiteral("The connection took longer than %1 ms to be made.")
                              .arg(kConnectTimeoutMs));
                break;
            case Phase::Sending:
                abortWith(RequestError::Kind::SendTimeout,
                          QStringLiteral("The request took longer than %1 ms to be sent.")
                              .arg(*m_options.sendTimeoutMs));
                break;
            case Phase::Receiving:
                abortWith(RequestError::Kind::ReceiveTimeout,
                          QStringLiteral("The response took longer than %1 ms to arrive.")
                              .arg(*m_options.receiveTimeoutMs));
                break;
            case Phase::Done:
                break;
        }
    }

    void abortWith(RequestError::Kind kind, const QString& message) {
        if (m_phase == Phase::Done) return;
        m_abortError = RequestError(kind, message);
        if (m_reply)
            m_reply->abort();  // finished follows at once
        else
            finishWith(*m_abortError);
    }

    int statusOf(QNetworkReply* reply) const {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Follows a redirect when the rule allows it; true when a new request went out.
    bool followRedirect(int status) {
        if (!m_options.followRedirects || !isRedirectStatus(status)) return false;
        if (m_method != QLatin1String("GET") && m_method != QLatin1String("HEAD")) return false;
        const QByteArray location = m_reply->rawHeader("Location");
        if (location.isEmpty()) return false;
        if (m_redirects >= m_options.maxRedirects) {
            finishWith(RequestError(RequestError::Kind::Unknown,
                                    QStringLiteral("Redirect limit exceeded")));
            return true;
        }
        const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
        if (!sameOrigin(m_url, next)) {
            // Credentials the caller gave are meant for the origin they were sent to.
            std::erase_if(m_options.headers, [](const auto& h) {
                return h.first.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0 ||
                       h.first.compare(QLatin1String("proxy-authorization"), Qt::CaseInsensitive) ==
                           0 ||
                       h.first.compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0;
            });
        }
        ++m_redirects;
        m_url = next;
        dropReply();
        send();
        return true;
    }

    HttpResponse responseHead(QNetworkReply* reply) const {
        HttpResponse response;
        response.url = m_url.toString(QUrl::FullyEncoded);
        response.method = m_method;
        response.statusCode = statusOf(reply);
        response.headers = readResponseHeaders(*reply);
        // The client asks for and undoes gzip and deflate itself when the caller names no coding.
        const QStringList coding = response.headerValues(QStringLiteral("content-encoding"));
        response.bodyDecoded =
            !hasHeader(m_options.headers, "accept-encoding") && !coding.isEmpty() &&
            coding.first().compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0;
        return response;
    }

    // A streamed response completes once its head is here; its body goes to the caller.
    void onHead() {
        onProgress();
        if (m_options.maxBodyBytes && responseType() != ResponseType::Stream &&
            m_phase != Phase::Done) {
            bool declared = false;
            const qint64 length = m_reply->rawHeader("Content-Length").toLongLong(&declared);
            if (declared && length > *m_options.maxBodyBytes) {
                refuseLargeBody();
                return;
            }
        }
        if (responseType() != ResponseType::Stream || m_phase == Phase::Done) return;
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
        const int status = statusOf(m_reply);
        if (m_options.followRedirects && isRedirectStatus(status) &&
            (m_method == QLatin1String("GET") || m_method == QLatin1String("HEAD")) &&
            !m_reply->rawHeader("Location").isEmpty()) {
            return;  // handled when this reply finishes
        }
        HttpResponse response = responseHead(m_reply);
        QNetworkReply* reply = m_reply.data();
        reply->disconnect(this);
        m_reply = nullptr;
        auto stream = std::make_shared<ReplyBodyStream>(reply, m_options.receiveTimeoutMs, m_token);
        stream->attach();
        response.stream = stream;
        completeWithResponse(std::move(response));
    }

    void onFinished() {
        if (m_phase == Phase::Done) return;
        if (m_abortError) {
            finishWith(*m_abortError);
            return;
        }
        const auto error = m_reply->error();
        const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid() || (error != QNetworkReply::NoError && !isStatusError(error))) {
            finishWith(RequestError(RequestError::Kind::Connection, m_reply->errorString()));
            return;
        }
        const int status = statusOf(m_reply);
        if (followRedirect(status)) return;
        if (responseType() == ResponseType::Stream) {
            onHead();
            return;
        }
        HttpResponse response = responseHead(m_reply);
        const QByteArray bytes = m_reply->readAll();
        try {
            switch (responseType()) {
                case ResponseType::Bytes:
                    response.data = bytes;
                    break;
                case ResponseType::Json:
                    response.data = bytes.trimmed().isEmpty() ? Value() : base::parseJson(bytes);
                    break;
                case ResponseType::Plain:
                case ResponseType::Stream:
                    response.data = QString::fromUtf8(bytes);
                    break;
            }
        } catch (...) {
            finishWith(std::current_exception());
            return;
        }
        completeWithResponse(std::move(response));
    }

    void completeWithResponse(HttpResponse response) {
        if (!statusAccepted(m_options, response.statusCode)) {
            const int status = response.statusCode;
            if (!m_options.receiveDataWhenStatusError) {
                response.data = Value();
                if (response.stream) response.stream->cancel();
                response.stream = nullptr;
            }
            finishWith(RequestError(
                RequestError::Kind::BadResponse,
                QStringLiteral("The request returned an invalid status code of %1.").arg(status),
                std::move(response)));
            return;
        }
        m_phase = Phase::Done;
        m_timer.stop();
        m_outcome->complete({std::move(response), nullptr});
        deleteLater();
    }

    void finishWith(const RequestError& error) { finishWith(std::make_exception_ptr(error)); }

    void finishWith(std::exception_ptr error) {
        m_phase = Phase::Done;
        m_timer.stop();
        m_outcome->complete({std::nullopt, std::move(error)});
        deleteLater();
    }

    void dropReply() {
        if (!m_reply) return;
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }

    enum class Phase { Connecting, Sending, Receiving, Done };

    QUrl m_url;
    RequestOptions m_options;
    RequestBody m_body;
    std::optional<CancelToken> m_token;
    std::shared_ptr<OutcomeState> m_outcome;
    QString m_method;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    Phase m_phase = Phase::Connecting;
    bool m_hasUpload = false;
    int m_redirects = 0;
    std::int64_t m_subscription = 0;
    std::optional<RequestError> m_abortError;
};

QUrl addressWithQuery(const QString& url, const std::optional<ValueMap>& queryParameters) {
    QUrl address(url);
    if (queryParameters && !queryParameters->empty()) {
        QUrlQuery query(address);
        for (const auto& [name, value] : *queryParameters)
            query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                               QString::fromUtf8(QUrl::toPercentEncoding(textForm(value))));
        address.setQuery(query);
    }
    return address;
}

// The request on this thread: log, send, await the response.
QCoro::Task<HttpResponse> requestHere(QString url, RequestCall call) {
    RequestOptions options = call.options.value_or(RequestOptions{});
    const QUrl address = addressWithQuery(url, call.queryParameters);
    const QString addressText = address.toString(QUrl::FullyEncoded);
    auto outcome = std::make_shared<OutcomeState>();
    try {
        ensureHttpClientSetUp();
        logRequest(addressText,
                   options.method.isEmpty() ? QStringLiteral("GET") : options.method.toUpper(),
                   options.headers, call.body);
        auto* run = new RequestRun(address, std::move(options), std::move(call.body),
                                   call.cancelToken, outcome);
        run->start();
    } catch (...) {
        base::logError(base::describeCurrentException());
        throw;
    }
    try {
        OutcomeAwaiter awaiter{outcome.get()};
        HttpResponse response = co_await awaiter;
        co_return response;
    } catch (...) {
        logFailure(addressText, std::current_exception());
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// A request on a thread of its own.

// This thread's client, owned by the thread and deleted when it ends.
struct ThreadClient {
    std::unique_ptr<QNetworkAccessManager> client;
};
thread_local ThreadClient t_client;

std::atomic<int> g_liveWorkers{0};

// The last message of a worker: its result or its failure, handed over as it is.
class OutcomeHandle : public base::Handle {
public:
    OutcomeHandle(std::optional<RequestResult> result, std::exception_ptr error)
        : m_result(std::move(result)), m_error(std::move(error)) {}
    QString kind() const override { return QStringLiteral("request-outcome"); }
    const std::optional<RequestResult>& result() const { return m_result; }
    const std::exception_ptr& error() const { return m_error; }

private:
    std::optional<RequestResult> m_result;
    std::exception_ptr m_error;
};

const QString kEndOfBody = QStringLiteral("end");
constexpr int kResume = 0;
constexpr int kPause = 1;
constexpr int kCancel = -1;

Value headersValue(const ResponseHeaders& headers) {
    ValueMap map;
    for (const auto& [name, values] : headers) {
        ValueList list;
        for (const QString& v : values) list.emplace_back(v);
        map.insert(name, Value(std::move(list)));
    }
    return Value(std::move(map));
}

ResponseHeaders headersFromValue(const Value& value) {
    ResponseHeaders headers;
    if (!value.isMap()) return headers;
    for (const auto& [name, values] : value.toMap()) {
        QStringList list;
        if (values.isList())
            for (const Value& v : values.toList()) list << v.textOr(QString());
        headers.emplace_back(name, list);
    }
    return headers;
}

// Flow control of a relayed body. Each resume message also acknowledges kRelayAckStep bytes that
// the calling side has consumed; the worker sends no more than kRelayWindow bytes beyond what was
// acknowledged, so a calling side that is slow even to take its messages bounds the relay too.
constexpr qint64 kRelayAckStep = 1024 * 1024;
constexpr qint64 kRelayWindow = 8 * 1024 * 1024;

// The worker's side of a streamed body: sends chunks while not paused and within the window,
// stops reading otherwise, and picks up the moment the resume message arrives.
class RelayPump {
public:
    RelayPump(ByteStreamPtr stream, base::SendPortPtr toCaller, std::function<void()> finish)
        : m_stream(std::move(stream)),
          m_toCaller(std::move(toCaller)),
          m_finish(std::move(finish)) {}
    ~RelayPump() {
        if (m_stream) m_stream->cancel();
    }

    void control(const Value& message) {
        const std::int64_t command = message.intOr(kCancel);
        if (m_done) return;
        if (command == kResume) {
            m_paused = false;
            m_unacknowledged = std::max<qint64>(0, m_unacknowledged - kRelayAckStep);
            pump();
        } else if (command == kPause) {
            m_paused = true;
        } else {
            m_done = true;
            m_stream->cancel();
            m_toCaller->send(Value(kCancel));
            m_finish();
        }
    }

    // Reads the next chunk unless paused, ended or already reading. After each chunk the next
    // read goes through the thread's loop, so that a control message sent meanwhile is seen
    // before the next chunk is read.
    void pump() {
        if (m_paused || m_done || m_waiting || m_unacknowledged >= kRelayWindow) return;
        m_waiting = true;
        m_stream->read([this](StreamRead step) {
            m_waiting = false;
            const bool more = step.kind == StreamRead::Kind::Data;
            handle(std::move(step));
            if (more)
                m_mailbox->post([this, alive = std::weak_ptr<bool>(m_alive)] {
                    if (alive.lock()) pump();
                });
        });
    }

private:
    void handle(StreamRead step) {
        switch (step.kind) {
            case StreamRead::Kind::Data:
                m_unacknowledged += step.data.size();
                m_toCaller->send(Value(std::move(step.data)));
                return;
            case StreamRead::Kind::End:
                m_done = true;
                m_toCaller->send(Value(kEndOfBody));
                m_finish();
                return;
            case StreamRead::Kind::Error:
                m_done = true;
                m_toCaller->send(Value(base::HandlePtr(std::make_shared<OutcomeHandle>(
                    std::nullopt, std::make_exception_ptr(
                                      RequestError(RequestError::Kind::Connection, step.error))))));
                m_finish();
                return;
        }
    }

    ByteStreamPtr m_stream;
    base::SendPortPtr m_toCaller;
    std::function<void()> m_finish;
    std::shared_ptr<base::Mailbox> m_mailbox = base::Mailbox::current();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    qint64 m_unacknowledged = 0;  // bytes sent beyond the acknowledged ones
    bool m_paused = false;
    bool m_done = false;
    bool m_waiting = false;
};

// The thread of one request. Its start message is the address, the body, the query parameters,
// the prepared options, the cancel token (so that cancelling on the calling side reaches the
// request here: the token posts the abort into this thread's loop) and the caller's port.
class RequestWorkerThread : public QThread {
public:
    RequestWorkerThread(QString url, ResultKind kind, RequestCall call, base::SendPortPtr toCaller)
        : m_url(std::move(url)),
          m_kind(kind),
          m_call(std::move(call)),
          m_toCaller(std::move(toCaller)) {
        setObjectName(QStringLiteral("quenlo::script::safeRequest"));
        ++g_liveWorkers;
    }

protected:
    void run() override {
        {
            ensureHttpClientSetUp();
            work();
            exec();
            m_pump.reset();
            m_control.reset();
            releaseHttpClient();
        }
        --g_liveWorkers;
    }

private:
    QCoro::Task<> work() {
        const bool streamed =
            m_call.options && m_call.options->responseType == ResponseType::Stream;
        try {
            HttpResponse response = co_await requestHere(m_url, m_call);
            if (!streamed) {
                RequestResult result = convertResponseByKind(std::move(response), m_kind);
                m_toCaller->send(Value(
                    base::HandlePtr(std::make_shared<OutcomeHandle>(std::move(result), nullptr))));
                quit();
                co_return;
            }
            startRelay(std::move(response));
        } catch (...) {
            m_toCaller->send(Value(base::HandlePtr(
                std::make_shared<OutcomeHandle>(std::nullopt, std::current_exception()))));
            quit();
        }
    }

    void startRelay(HttpResponse response) {
        m_control = std::make_unique<base::ReceivePort>([this](const Value& message) {
            if (m_pump) m_pump->control(message);
        });
        m_pump = std::make_unique<RelayPump>(response.stream, m_toCaller, [this] {
            if (m_control) m_control->close();
            quit();
        });
        m_toCaller->send(m_control->sendPortValue());
        // The request description, the status code, and as third item the response headers,
        // from which the calling side sets the headers of the response it rebuilds.
        ValueMap description{{QStringLiteral("url"), response.url},
                             {QStringLiteral("method"), response.method},
                             {QStringLiteral("bodyDecoded"), response.bodyDecoded}};
        m_toCaller->send(Value(ValueList{Value(std::move(description)), Value(response.statusCode),
                                         headersValue(response.headers)}));
        m_pump->pump();
    }

    QString m_url;
    ResultKind m_kind;
    RequestCall m_call;
    base::SendPortPtr m_toCaller;
    std::unique_ptr<base::ReceivePort> m_control;
    std::unique_ptr<RelayPump> m_pump;
};

// The calling side of a streamed body: chunks wait here until the consumer reads them. While
// more than kHighWater bytes wait, the worker is paused (it stops reading upstream); every
// kRelayAckStep bytes the consumer takes send a resume, which also acknowledges them (see
// kRelayWindow). Cancelling ends the worker.
class RelayStream final : public ByteStream {
public:
    static constexpr qint64 kHighWater = 4 * 1024 * 1024;

    void setControl(base::SendPortPtr port) {
        m_control = std::move(port);
        if (m_paused) m_control->send(Value(kPause));
        acknowledge();
    }
    void push(QByteArray chunk) {
        if (m_cancelled || chunk.isEmpty()) return;
        m_buffered += chunk.size();
        m_queue.push_back(std::move(chunk));
        if (!m_paused && m_buffered > kHighWater) {
            m_paused = true;
            if (m_control) m_control->send(Value(kPause));
        }
        deliver();
    }
    void end() {
        m_ended = true;
        deliver();
    }
    void fail(QString text) {
        m_failure = std::move(text);
        deliver();
    }

    void read(Reader reader) override {
        if (m_cancelled) return;
        m_reader = std::move(reader);
        deliver();
    }
    void cancel() override {
        if (m_cancelled) return;
        m_cancelled = true;
        m_reader = nullptr;
        m_queue.clear();
        if (m_control && !m_ended && !m_failure) m_control->send(Value(kCancel));
        if (auto fn = std::exchange(onCancel, nullptr)) fn();
    }
    ~RelayStream() override { cancel(); }
    // Runs once when the consumer cancels.
    std::function<void()> onCancel;

private:
    void deliver() {
        if (!m_reader) return;
        if (!m_queue.empty()) {
            QByteArray chunk = std::move(m_queue.front());
            m_queue.pop_front();
            m_buffered -= chunk.size();
            m_consumed += chunk.size();
            acknowledge();
            std::exchange(m_reader, nullptr)(StreamRead::chunk(std::move(chunk)));
        } else if (m_failure) {
            std::exchange(m_reader, nullptr)(StreamRead::failure(*m_failure));
        } else if (m_ended) {
            std::exchange(m_reader, nullptr)(StreamRead::end());
        }
    }

    void acknowledge() {
        if (!m_control) return;
        while (m_consumed >= kRelayAckStep) {
            m_consumed -= kRelayAckStep;
            m_paused = false;
            m_control->send(Value(kResume));
        }
    }

    base::SendPortPtr m_control;
    std::deque<QByteArray> m_queue;
    qint64 m_buffered = 0;
    qint64 m_consumed = 0;  // taken by the consumer and not yet acknowledged
    bool m_paused = false;
    bool m_ended = false;
    bool m_cancelled = false;
    std::optional<QString> m_failure;
    Reader m_reader;
};

QString failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RequestError& e) {
        return e.message();
    } catch (...) {
        return base::describeCurrentException();
    }
}

// The calling side: the receive port and what its messages build.
struct WorkerCall : std::enable_shared_from_this<WorkerCall> {
    std::shared_ptr<OutcomeState> outcome = std::make_shared<OutcomeState>();
    std::optional<RequestResult> result;
    std::unique_ptr<base::ReceivePort> port;
    std::shared_ptr<RelayStream> relay;
    base::SendPortPtr control;

    void receive(const Value& message) {
        if (message.isBytes()) {
            if (relay) relay->push(message.toBytes());
        } else if (auto sendPort = base::asSendPort(message)) {
            control = sendPort;
            if (relay) relay->setControl(control);
        } else if (message.isInt() && message.toInt() == kCancel) {
            closePort();
        } else if (message.isText() && message.toText() == kEndOfBody) {
            if (relay) relay->end();
            closePort();
        } else if (message.isHandle()) {
            auto handed = std::dynamic_pointer_cast<const OutcomeHandle>(message.toHandle());
            closePort();
            if (!handed) return;
            if (relay) {
                relay->fail(failureText(handed->error()));
            } else if (handed->error()) {
                outcome->complete({std::nullopt, handed->error()});
            } else {
                result = *handed->result();
                outcome->complete({HttpResponse{}, nullptr});
            }
        } else if (message.isList() && message.toList().size() == 3) {
            const ValueList& head = message.toList();
            relay = std::make_shared<RelayStream>();
            std::weak_ptr<WorkerCall> weak = weak_from_this();
            relay->onCancel = [weak] {
                if (auto self = weak.lock()) self->closePort();
            };
            if (control) relay->setControl(control);
            HttpResponse response;
            response.url = head[0][QStringLiteral("url")].textOr(QString());
            response.method = head[0][QStringLiteral("method")].textOr(QString());
            response.bodyDecoded = head[0][QStringLiteral("bodyDecoded")].boolOr(false);
            response.statusCode = int(head[1].intOr(0));
            response.headers = headersFromValue(head[2]);
            response.stream = relay;
            // The relay keeps this call (and its port) alive while the body flows.
            keepAlive = shared_from_this();
            outcome->complete({std::move(response), nullptr});
        }
    }

    void closePort() {
        if (port) port->close();
        keepAlive.reset();
    }

    std::shared_ptr<WorkerCall> keepAlive;
};

QCoro::Task<RequestResult> requestInOwnWorker(QString url, ResultKind kind, RequestCall call) {
    auto workerCall = std::make_shared<WorkerCall>();
    std::weak_ptr<WorkerCall> weak = workerCall;
    workerCall->port = std::make_unique<base::ReceivePort>([weak](const Value& message) {
        if (auto self = weak.lock()) self->receive(message);
    });
    auto* thread =
        new RequestWorkerThread(url, kind, std::move(call), workerCall->port->sendPort());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    OutcomeAwaiter awaiter{workerCall->outcome.get()};
    HttpResponse response = co_await awaiter;
    if (workerCall->result) co_return std::move(*workerCall->result);
    co_return convertResponseByKind(std::move(response), kind);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QStringList HttpResponse::headerValues(const QString& name) const {
    for (const auto& [n, values] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return values;
    return {};
}

struct CancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    std::int64_t nextId = 1;
    std::map<std::int64_t, std::pair<std::shared_ptr<base::Mailbox>, std::function<void()>>>
        subscribers;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    decltype(m_state->subscribers) subscribers;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        subscribers.swap(m_state->subscribers);
    }
    for (auto& [id, subscriber] : subscribers) subscriber.first->post(std::move(subscriber.second));
}

bool CancelToken::isCancelled() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

std::int64_t CancelToken::subscribe(std::function<void()> fn) const {
    auto mailbox = base::Mailbox::current();
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const std::int64_t id = m_state->nextId++;
            m_state->subscribers.emplace(id, std::make_pair(mailbox, std::move(fn)));
            return id;
        }
    }
    mailbox->post(std::move(fn));
    return 0;
}

void CancelToken::unsubscribe(std::int64_t id) const {
    std::lock_guard lock(m_state->mutex);
    m_state->subscribers.erase(id);
}

RequestResult convertResponseByKind(HttpResponse response, ResultKind kind) {
    if (kind == ResultKind::Response) return response;
    if (response.stream)
        throw RequestError(RequestError::Kind::Unknown,
                           QStringLiteral("a streamed body cannot be read as text"));
    const Value& data = response.data;
    if (kind == ResultKind::Text) {
        if (data.isText()) return data.toText();
        if (data.isBytes()) return QString::fromUtf8(data.toBytes());
        if (data.isNone()) return QString();
        return base::toJsonText(data);
    }
    if (data.isText()) return base::parseJson(data.toText());
    if (data.isBytes()) return base::parseJson(data.toBytes());
    return data;
}

QCoro::Task<RequestResult> safeRequest(QString url, ResultKind kind, RequestCall call) {
    // The wrapper's one forced client option: a refused status still brings its body, so that a
    // failure carries the whole answer (the script request API reports it).
    RequestOptions options = call.options.value_or(RequestOptions{});
    options.receiveDataWhenStatusError = true;
    call.options = std::move(options);
    if (call.inOwnWorker)
        co_return co_await requestInOwnWorker(std::move(url), kind, std::move(call));
    HttpResponse response = co_await requestHere(std::move(url), std::move(call));
    co_return convertResponseByKind(std::move(response), kind);
}

QCoro::Task<RequestResult> requestWithOptions(QString url, ResultKind kind,
                                              std::optional<CancelToken> cancelToken,
                                              std::optional<ValueMap> queryParameters,
                                              std::optional<RequestOptions> options,
                                              bool inOwnWorker) {
    RequestCall call;
    call.cancelToken = std::move(cancelToken);
    call.queryParameters = std::move(queryParameters);
    call.options = std::move(options);
    call.inOwnWorker = inOwnWorker;
    return safeRequest(std::move(url), kind, std::move(call));
}

QNetworkAccessManager& sharedHttpClient() {
    ensureHttpClientSetUp();
    return *t_client.client;
}

void ensureHttpClientSetUp() {
    if (t_client.client) return;
    auto client = std::make_unique<QNetworkAccessManager>();
    // Redirects are followed by the wrapper (its rule keeps credentials to their origin) and
    // replies are deleted by whoever holds them.
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    client->setAutoDeleteReplies(false);
    t_client.client = std::move(client);
    // The application thread's client goes while the application is still whole: among the
    // process's exit handlers its HTTP thread and the replies left for deletion would stay behind.
    static std::once_flag releaseAtAppEnd;
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        std::call_once(releaseAtAppEnd, [] { qAddPostRoutine(releaseHttpClient); });
}

void releaseHttpClient() {
    // Replies the loop left for deletion go before the client, and what the client's own
    // teardown leaves for deletion goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    t_client.client.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ResponseHeaders relayableHeaders(const HttpResponse& response) {
    static const QLatin1String hopByHop[] = {QLatin1String("transfer-encoding"),
                                             QLatin1String("connection"),
                                             QLatin1String("keep-alive"), QLatin1String("upgrade")};
    ResponseHeaders headers;
    for (const auto& header : response.headers) {
        const QString name = header.first.toLower();
        if (std::find(std::begin(hopByHop), std::end(hopByHop), name) != std::end(hopByHop))
            continue;
        if (response.bodyDecoded &&
            (name == QLatin1String("content-encoding") || name == QLatin1String("content-length")))
            continue;
        headers.push_back(header);
    }
    return headers;
}

int liveRequestWorkerCount() {
    return g_liveWorkers.load();
}

QString maskedAddressForLog(const QString& url) {
    QUrl address(url);
    if (!address.isValid()) return url;
    if (!address.password().isEmpty()) address.setPassword(kMask);
    if (address.hasQuery()) {
        QUrlQuery query(address);
        auto items = query.queryItems(QUrl::FullyEncoded);
        bool changed = false;
        for (auto& [name, value] : items) {
            if (isSecretParameter(QUrl::fromPercentEncoding(name.toUtf8()))) {
                value = kMask;
                changed = true;
            }
        }
        if (changed) {
            QUrlQuery masked;
            masked.setQueryItems(items);
            address.setQuery(masked.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        }
    }
    return address.toString(QUrl::FullyEncoded);
}

// How much of an inline text the log shows.
constexpr qsizetype kLoggedAddressLength = 200;

QString maskedSourceAddressForLog(const QString& address) {
    QString masked = address;
    // The user-info part: "token@" of the repository forms, "user:password@" of basic auth.
    static const QRegularExpression kUserInfo(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)([^/@]*)@"));
    if (const QRegularExpressionMatch m = kUserInfo.match(masked); m.hasMatch()) {
        const QString info = m.captured(2);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        const QString shown =
            colon < 0 ? QStringLiteral("***") : info.left(colon) + QStringLiteral(":***");
        masked = m.captured(1) + shown + QLatin1Char('@') + masked.mid(m.capturedEnd());
    }
    if (masked.startsWith(QLatin1String("http://")) || masked.startsWith(QLatin1String("https://")))
        masked = maskedAddressForLog(masked);
    if (masked.size() > kLoggedAddressLength)
        masked = masked.left(kLoggedAddressLength) +
                 QStringLiteral("… (%1 characters)").arg(address.size());
    return masked;
}

QString maskedHeaderValueForLog(const QString& name, const QString& value) {
    return isCredentialHeader(name) ? kMask : value;
}

}  // namespace quenlo::script

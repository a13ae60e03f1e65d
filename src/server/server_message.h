#pragma once

#include "base/value.h"
#include "platform/byte_stream.h"
#include "server/header_map.h"
#include "server/media_type.h"
#include "server/request_uri.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quenlo::server {

using platform::ByteStream;
using platform::ByteStreamPtr;

// The one-shot body of a message: a byte stream, handed out once (readBody), with what is known of
// its encoding and length. Shared between a message and its changed copies, so reading either
// consumes it. Script host thread only.
class MessageBody {
public:
    enum class Encoding { None, Utf8 };

    MessageBody(ByteStreamPtr stream, Encoding encoding, std::optional<qint64> length);
    // A body that can be read any number of times, each read a fresh one-chunk stream.
    static std::shared_ptr<MessageBody> repeatable(QByteArray bytes);

    // Hands out the stream; a second call throws InvalidStateError.
    ByteStreamPtr read();
    bool wasRead() const { return !m_stream && !m_repeatable; }
    Encoding encoding() const { return m_encoding; }
    std::optional<qint64> contentLength() const { return m_length; }

private:
    ByteStreamPtr m_stream;
    std::optional<QByteArray> m_repeatable;
    Encoding m_encoding;
    std::optional<qint64> m_length;
};
using MessageBodyPtr = std::shared_ptr<MessageBody>;

// What a message body may be built from (buildMessageBody): nothing, a text (UTF-8), bytes, a
// byte stream, an existing MessageBody, or a loosely typed value (text, bytes, a list of byte
// values, none); any other value fails with "Response body \"v\" must be a String or a Stream.".
class Body {
public:
    Body() = default;
    Body(QString text) : m_source(std::move(text)) {}
    Body(const char* text) : m_source(QString::fromUtf8(text)) {}
    Body(QByteArray bytes) : m_source(std::move(bytes)) {}
    Body(ByteStreamPtr stream) : m_source(std::move(stream)) {}
    Body(MessageBodyPtr body) : m_source(std::move(body)) {}
    static Body fromValue(base::Value value);

    bool isNone() const { return std::holds_alternative<std::monostate>(m_source); }
    MessageBodyPtr build() const;

private:
    std::variant<std::monostate, QString, QByteArray, ByteStreamPtr, MessageBodyPtr, base::Value>
        m_source;
};

// The unmodifiable context of a message. An empty context is one shared constant map.
using Context = std::shared_ptr<const base::ValueMap>;
Context makeContext(const base::ValueMap& values);
const Context& emptyContext();

// The part that requests and responses share. Immutable once built, except for the one-shot body
// and the content length and media type, computed on first use and kept. Script host thread
// only.
class ServerMessage {
public:
    virtual ~ServerMessage() = default;

    const HeaderMap& headerMap() const { return m_headers; }
    // The one-text-per-name view.
    const SingleValues& headers() const { return m_headers.singleValues(); }
    const base::ValueMap& context() const { return *m_context; }
    const Context& contextPtr() const { return m_context; }
    const MessageBodyPtr& body() const { return m_body; }

    // The content-length header as an integer, or none without one; throws FormatError when it
    // is not a decimal integer.
    std::optional<qint64> contentLength() const;
    // The parsed content-type, or none without one; throws FormatError when it is no media type.
    const std::optional<MediaType>& mediaType() const;
    std::optional<QString> mimeType() const;

    // Hands out the body stream; a second read throws InvalidStateError.
    ByteStreamPtr readBody() const { return m_body->read(); }

protected:
    ServerMessage(HeaderMap headers, Context context, MessageBodyPtr body)
        : m_headers(std::move(headers)), m_context(std::move(context)), m_body(std::move(body)) {}

    HeaderMap m_headers;
    Context m_context;
    MessageBodyPtr m_body;

private:
    mutable std::optional<std::optional<qint64>> m_contentLength;
    mutable std::optional<std::optional<MediaType>> m_mediaType;
};

class ServerResponse;
using ServerResponsePtr = std::shared_ptr<const ServerResponse>;

// A response: status, headers completed from the body (adjustHeaders), context, body, and an
// optional completion callback that the writer runs once, after the response is done on the wire
// (written whole, failed, or the client left).
class ServerResponse : public ServerMessage {
public:
    using Completion = std::function<void()>;

    int statusCode() const { return m_status; }
    const Completion& completionCallback() const { return m_completion; }

    // newHttpResponse. Fails (InvalidArgumentError) on a status below 100 or above 999, on bad
    // headers or a body of another kind.
    static ServerResponsePtr create(int statusCode, Body body = {}, HeaderInput headers = {},
                                    const base::ValueMap& context = {}, Completion completion = {});

private:
    ServerResponse(int status, HeaderMap headers, Context context, MessageBodyPtr body,
                   Completion completion)
        : ServerMessage(std::move(headers), std::move(context), std::move(body)),
          m_status(status),
          m_completion(std::move(completion)) {}
    friend ServerResponsePtr changeResponse(const ServerResponse&, const base::ValueMap&,
                                            const Body&);
    friend ServerResponsePtr withCompletion(const ServerResponse&, Completion);

    int m_status;
    Completion m_completion;
};

inline ServerResponsePtr newHttpResponse(int statusCode, Body body = {}, HeaderInput headers = {},
                                         const base::ValueMap& context = {},
                                         ServerResponse::Completion completion = {}) {
    return ServerResponse::create(statusCode, std::move(body), std::move(headers), context,
                                  std::move(completion));
}

// The same status and context, headers updated (a none value removes a name), and the given body
// or else the very same MessageBody. The copy has no completion callback.
ServerResponsePtr changeResponse(const ServerResponse& response, const base::ValueMap& headers = {},
                                 const Body& body = {});

// The same response with another completion callback (for a changed copy that stands in for the
// original on the wire and must close what the original would have closed).
ServerResponsePtr withCompletion(const ServerResponse& response,
                                 ServerResponse::Completion completion);

// content-type "text/plain", fresh each call.
HeaderMap errorHeaders();

// Completes headers from a body: content-length from a known body length, a UTF-8 charset when
// the body is UTF-8 text and the content-type does not say so. Throws FormatError on a
// content-type that is no media type.
HeaderMap adjustHeaders(const std::optional<std::vector<HeaderMap::Entry>>& headers,
                        const MessageBody& body);

class ServerRequest;
using ServerRequestPtr = std::shared_ptr<const ServerRequest>;

// A request as handlers see it. Built by the serving layer from the platform request; checked on
// construction (InvalidArgumentError named "method" or "requestedUri", or "handlerPath").
class ServerRequest : public ServerMessage {
public:
    static ServerRequestPtr create(const QString& method, const RequestUri& requestedUri,
                                   const QString& protocolVersion, HeaderInput headers = {},
                                   std::optional<QString> handlerPath = std::nullopt,
                                   Body body = {}, const base::ValueMap& context = {});

    const QString& method() const { return m_method; }
    const RequestUri& requestedUri() const { return m_requestedUri; }
    const QString& protocolVersion() const { return m_protocolVersion; }
    const QString& handlerPath() const { return m_handlerPath; }
    // The requested path after the handler path (still percent-encoded), with the query.
    const RequestUri& url() const { return m_url; }

private:
    ServerRequest(HeaderMap headers, Context context, MessageBodyPtr body)
        : ServerMessage(std::move(headers), std::move(context), std::move(body)) {}
    static ServerRequestPtr build(const QString& method, const RequestUri& requestedUri,
                                  const QString& protocolVersion, HeaderMap headers,
                                  std::optional<QString> handlerPath, MessageBodyPtr body,
                                  Context context);
    friend ServerRequestPtr changeRequest(const ServerRequest&, const base::ValueMap&);

    QString m_method;
    RequestUri m_requestedUri;
    QString m_protocolVersion;
    QString m_handlerPath;
    RequestUri m_url;
};

// The same request with context entries added or replaced (a none value removes a key); the
// body is shared.
ServerRequestPtr changeRequest(const ServerRequest& request, const base::ValueMap& additions);

}  // namespace quenlo::server

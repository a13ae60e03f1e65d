/*
 * Turns loosely given parts into requests and responses that do not change afterwards. A Body is
 * built into a MessageBody, and for a response adjustHeaders then writes that body's length and
 * encoding into the headers; request headers are taken as given. The one-shot stream lives in the
 * MessageBody, which a message shares with its changed copies, and a null stream is the mark that
 * it was handed out. New and changed requests both go through ServerRequest::build, which splits
 * the path into handler path and url and refuses a URI that does not fit together.
 */
#include "server/server_message.h"

#include "server/server_error.h"

namespace quenlo::server {

namespace {

// Expects bytes to be the UTF-8 form of text. The sizes alone rule out most other text: "é" is one
// UTF-16 unit but two bytes. Empty text counts as ASCII.
bool isPlainAscii(const QByteArray& bytes, const QString& text) {
    if (bytes.size() != text.size()) return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 128; });
}

MessageBodyPtr oneChunk(QByteArray bytes, MessageBody::Encoding encoding) {
    // Taken before the move below, which leaves bytes without its content.
    const qint64 length = bytes.size();
    return std::make_shared<MessageBody>(platform::bytesStream(std::move(bytes)), encoding, length);
}

MessageBodyPtr fromText(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // ASCII text claims no encoding, so adjustHeaders leaves the content-type alone. "héllo" has 5
    // characters but 6 bytes: it is marked Utf8 and its length is 6.
    const auto encoding =
        isPlainAscii(bytes, text) ? MessageBody::Encoding::None : MessageBody::Encoding::Utf8;
    return oneChunk(std::move(bytes), encoding);
}

// Never returns, which is why the default case of fromValue needs no return value. The argument
// name is empty, so what() starts "Invalid argument: Response body".
[[noreturn]] void badBody(const base::Value& value) {
    throw InvalidArgumentError(
        {},
        QStringLiteral("Response body \"%1\" must be a String or a Stream.").arg(valueText(value)));
}

MessageBodyPtr fromValue(const base::Value& value) {
    switch (value.type()) {
        case base::Value::Type::None:
            return Body().build();
        case base::Value::Type::Text:
            return fromText(value.toText());
        case base::Value::Type::Bytes:
            return oneChunk(value.toBytes(), MessageBody::Encoding::None);
        case base::Value::Type::List: {
            QByteArray bytes;
            bytes.reserve(qsizetype(value.toList().size()));
            for (const base::Value& item : value.toList()) {
                // The range is checked before the narrowing to char, so 256 fails instead of
                // wrapping to 0. [72, 105] gives "Hi"; one bad item refuses the whole list, and
                // the message shows that list, not the item.
                if (!item.isInt() || item.toInt() < 0 || item.toInt() > 255) badBody(value);
                bytes += char(item.toInt());
            }
            return oneChunk(std::move(bytes), MessageBody::Encoding::None);
        }
        default:
            badBody(value);
    }
}

// sameEncoding: the headers already say what the body's encoding is.
bool sameEncoding(const std::optional<std::vector<HeaderMap::Entry>>& headers,
                  const MessageBody& body) {
    // A body with no declared encoding asks nothing of the headers, so there is nothing to add. A
    // Utf8 body needs a content-type whose charset already names UTF-8.
    if (body.encoding() == MessageBody::Encoding::None) return true;
    if (!headers) return false;
    for (const auto& [name, values] : *headers)
        if (equalsIgnoreAsciiCase(name, u"content-type")) {
            const MediaType type = MediaType::parse(*joinHeaderValues(&values));
            const QString charset = type.parameter(u"charset");
            return !charset.isNull() && isUtf8CharsetName(charset);
        }
    return false;
}

// Returns null when the name is absent. The pointer leads into the vector, so it must not be used
// after an entry has been appended.
const QStringList* findEntry(const std::vector<HeaderMap::Entry>& entries, QStringView name) {
    for (const auto& [n, values] : entries)
        if (equalsIgnoreAsciiCase(n, name)) return &values;
    return nullptr;
}

// Replaces the values in place and keeps the spelling and position the name already had; only a
// new name is appended.
void setEntry(std::vector<HeaderMap::Entry>& entries, const QString& name, QStringList values) {
    for (auto& [n, v] : entries)
        if (equalsIgnoreAsciiCase(n, name)) {
            v = std::move(values);
            return;
        }
    entries.emplace_back(name, std::move(values));
}

// The name is more than message text: handleRequest answers 400 for "method" and "requestedUri"
// and 500 for other names.
[[noreturn]] void badRequest(const char* name, const QString& message, const QString& value) {
    throw InvalidArgumentError(QString::fromLatin1(name), message, value);
}

// Decodes every path segment and every query parameter as UTF-8, as a check: the message keeps
// its encoded form.
void checkDecodable(const RequestUri& uri) {
    QString error;
    // Without a percent sign there is nothing to decode, so the common request skips the
    // splitting.
    if (!uri.path.contains(u'%') && !(uri.query && uri.query->contains(u'%'))) return;
    for (const QString& segment : uri.path.split(u'/'))
        if (!decodePercentUtf8(segment, false, &error))
            badRequest("requestedUri", QStringLiteral("URI parsing failed: ") + error,
                       uri.toString());
    if (uri.query)
        for (const QString& pair : uri.query->split(u'&'))
            for (const QString& part : pair.split(u'='))
                if (!decodePercentUtf8(part, true, &error))
                    badRequest("requestedUri", QStringLiteral("URI parsing failed: ") + error,
                               uri.toString());
}

}  // namespace

// A null stream without repeatable bytes makes a body that counts as already read.
MessageBody::MessageBody(ByteStreamPtr stream, Encoding encoding, std::optional<qint64> length)
    : m_stream(std::move(stream)), m_encoding(encoding), m_length(length) {}

MessageBodyPtr MessageBody::repeatable(QByteArray bytes) {
    // The stream stays null here; read() and wasRead() look at m_repeatable as well, so this body
    // never counts as used up.
    auto body = std::make_shared<MessageBody>(nullptr, Encoding::None, bytes.size());
    body->m_repeatable = std::move(bytes);
    return body;
}

ByteStreamPtr MessageBody::read() {
    // Must come before the null check, because a repeatable body has no stream and would be
    // refused as already read.
    if (m_repeatable) return platform::bytesStream(*m_repeatable);
    if (!m_stream)
        throw InvalidStateError(QStringLiteral(
            "The 'read' method can only be called once on a request or response object."));
    // Leaves null behind, which is the only record that the stream was handed out.
    return std::exchange(m_stream, nullptr);
}

// Only stores the value; a kind that cannot be a body fails later, in build(). A none value stored
// this way does not make isNone() true, so changeResponse replaces the old body with an empty one
// instead of keeping it.
Body Body::fromValue(base::Value value) {
    Body b;
    b.m_source = std::move(value);
    return b;
}

// Text, bytes and nothing get a known length; a stream gets none, so no content-length can be
// derived from it. A MessageBody is passed through as it is, so the new message shares its
// one-shot stream.
MessageBodyPtr Body::build() const {
    struct Visitor {
        MessageBodyPtr operator()(std::monostate) const {
            return std::make_shared<MessageBody>(platform::chunksStream({}),
                                                 MessageBody::Encoding::None, 0);
        }
        MessageBodyPtr operator()(const QString& text) const { return fromText(text); }
        MessageBodyPtr operator()(const QByteArray& bytes) const {
            return oneChunk(bytes, MessageBody::Encoding::None);
        }
        MessageBodyPtr operator()(const ByteStreamPtr& stream) const {
            return std::make_shared<MessageBody>(stream, MessageBody::Encoding::None, std::nullopt);
        }
        MessageBodyPtr operator()(const MessageBodyPtr& body) const { return body; }
        MessageBodyPtr operator()(const base::Value& value) const {
            // The qualified name is needed: a plain fromValue would find Body::fromValue, which
            // returns a Body and not a MessageBodyPtr.
            return quenlo::server::fromValue(value);
        }
    };
    return std::visit(Visitor{}, m_source);
}

const Context& emptyContext() {
    static const Context empty = std::make_shared<const base::ValueMap>();
    return empty;
}

Context makeContext(const base::ValueMap& values) {
    if (values.empty()) return emptyContext();
    // Copies the map, so later changes to the caller's map do not reach the message.
    return std::make_shared<const base::ValueMap>(values);
}

std::optional<qint64> ServerMessage::contentLength() const {
    if (!m_contentLength) {
        const auto text = headers().value(u"content-length");
        if (!text) return std::nullopt;
        // The digits are checked by hand because toLongLong would also take a sign or surrounding
        // spaces. "+5", " 5" and an empty text are all refused.
        bool ok = !text->isEmpty() && std::all_of(text->begin(), text->end(),
                                                  [](QChar c) { return c >= u'0' && c <= u'9'; });
        // toLongLong clears ok when the number does not fit: 9223372036854775808, one above the
        // largest qint64, ends in FormatError.
        const qint64 n = ok ? text->toLongLong(&ok) : 0;
        if (!ok) throw FormatError(QStringLiteral("Invalid content-length \"%1\"").arg(*text));
        m_contentLength = n;
    }
    return *m_contentLength;
}

// Returns a reference: to the shared static none without a header, otherwise to the cached value,
// which lives as long as the message. When parsing throws, nothing is cached and the next call
// throws again.
const std::optional<MediaType>& ServerMessage::mediaType() const {
    if (!m_mediaType) {
        static const std::optional<MediaType> none;
        const auto text = headers().value(u"content-type");
        if (!text) return none;
        m_mediaType = MediaType::parse(*text);
    }
    return *m_mediaType;
}

std::optional<QString> ServerMessage::mimeType() const {
    const auto& type = mediaType();
    if (!type) return std::nullopt;
    return type->mimeType();
}

HeaderMap errorHeaders() {
    return HeaderMap({{QStringLiteral("content-type"), {QStringLiteral("text/plain")}}});
}

// Text "héllo" without headers gets "application/octet-stream; charset=utf-8" and content-length
// 6. With content-type text/html it keeps that type and gains the charset.
HeaderMap adjustHeaders(const std::optional<std::vector<HeaderMap::Entry>>& headers,
                        const MessageBody& body) {
    const std::optional<qint64> length = body.contentLength();
    const bool same = sameEncoding(headers, body);
    if (same) {
        const QStringList* given = headers ? findEntry(*headers, u"content-length") : nullptr;
        // Nothing to add: the length is unknown, or the given content-length already states it.
        if (!length || (given && *joinHeaderValues(given) == QString::number(*length)))
            return headers ? HeaderMap(*headers) : HeaderMap();
        if (*length == 0 && !headers) return HeaderMap::defaultHeaders();
    }
    std::vector<HeaderMap::Entry> out = headers ? *headers : std::vector<HeaderMap::Entry>{};
    if (!same) {
        const QStringList* type = findEntry(out, u"content-type");
        if (!type) {
            setEntry(out, QStringLiteral("content-type"),
                     {QStringLiteral("application/octet-stream; charset=utf-8")});
        } else {
            MediaType parsed = MediaType::parse(*joinHeaderValues(type));
            parsed.setParameter(QStringLiteral("charset"), QStringLiteral("utf-8"));
            setEntry(out, QStringLiteral("content-type"), {parsed.toString()});
        }
    }
    // An empty body does not overwrite a content-length that was given. A response that announces
    // 1234 but carries no bytes, as an answer to HEAD does, keeps its 1234.
    const bool explicitZero =
        length && *length == 0 && headers && findEntry(*headers, u"content-length");
    if (length && !explicitZero) {
        const QStringList* coding = findEntry(out, u"transfer-encoding");
        // A content-length does not go together with a real transfer coding such as chunked, so it
        // is set only without one or with identity.
        if (!coding || equalsIgnoreAsciiCase(*joinHeaderValues(coding), u"identity"))
            setEntry(out, QStringLiteral("content-length"), {QString::number(*length)});
    }
    return HeaderMap(std::move(out));
}

ServerResponsePtr ServerResponse::create(int statusCode, Body body, HeaderInput headers,
                                         const base::ValueMap& context, Completion completion) {
    // Built before the headers, which need its length and encoding. A bad body or header is
    // therefore reported ahead of a bad status code.
    MessageBodyPtr built = body.build();
    HeaderMap map = adjustHeaders(headers.expand(), *built);
    Context ctx = makeContext(context);
    // Four digits cannot stand in a status line; a code above 999 is refused like one below 100.
    if (statusCode < 100 || statusCode > 999)
        throw InvalidArgumentError(QStringLiteral("statusCode"),
                                   QStringLiteral("Invalid status code: %1.").arg(statusCode),
                                   statusCode);
    return ServerResponsePtr(new ServerResponse(statusCode, std::move(map), std::move(ctx),
                                                std::move(built), std::move(completion)));
}

ServerResponsePtr changeResponse(const ServerResponse& response, const base::ValueMap& headers,
                                 const Body& body) {
    MessageBodyPtr newBody = body.isNone() ? response.body() : body.build();
    const HeaderMap updated = updateHeaders(response.headerMap(), headers);
    std::optional<std::vector<HeaderMap::Entry>> entries;
    // Empty headers are passed on as none, because adjustHeaders gives its default headers only
    // when there are no headers at all.
    if (!updated.isEmpty()) entries = updated.entries();
    // Brings content-length in line with a new body of known size: a 5-byte text replaced by a
    // 7-byte one changes the header from 5 to 7.
    HeaderMap adjusted = adjustHeaders(entries, *newBody);
    return ServerResponsePtr(new ServerResponse(response.statusCode(), std::move(adjusted),
                                                response.contextPtr(), std::move(newBody), {}));
}

ServerResponsePtr withCompletion(const ServerResponse& response,
                                 ServerResponse::Completion completion) {
    // The parts come from a finished response, so the headers are not adjusted and the status is
    // not checked again.
    return ServerResponsePtr(new ServerResponse(response.statusCode(), response.headerMap(),
                                                response.contextPtr(), response.body(),
                                                std::move(completion)));
}

ServerRequestPtr ServerRequest::create(const QString& method, const RequestUri& requestedUri,
                                       const QString& protocolVersion, HeaderInput headers,
                                       std::optional<QString> handlerPath, Body body,
                                       const base::ValueMap& context) {
    MessageBodyPtr built = body.build();
    // A ready HeaderMap is used directly; other input is expanded, and none becomes an empty map.
    // Unlike a response, a request gets no content-length or charset from its body.
    HeaderMap map = headers.map()
                        ? *headers.map()
                        : HeaderMap(headers.expand().value_or(std::vector<HeaderMap::Entry>{}));
    return build(method, requestedUri, protocolVersion, std::move(map), std::move(handlerPath),
                 std::move(built), makeContext(context));
}

// Splits the path in two: "/app/a/b" with handler path "/app" gives m_handlerPath "/app/" and url
// path "a/b". Without a handler path these are "/" and "app/a/b".
ServerRequestPtr ServerRequest::build(const QString& method, const RequestUri& requestedUri,
                                      const QString& protocolVersion, HeaderMap headers,
                                      std::optional<QString> handlerPath, MessageBodyPtr body,
                                      Context context) {
    const QString& path = requestedUri.path;
    RequestUri url = requestedUri.relative();
    QString hp;
    if (!handlerPath) {
        hp = QStringLiteral("/");
        url.path = path.mid(1);
    } else {
        hp = *handlerPath;
        // The added slash makes the prefix end at a segment: "/app/" does not match
        // "/application". A handler path equal to the whole path stays as it is and leaves an
        // empty url path.
        if (hp != path && !hp.endsWith(u'/')) hp += u'/';
        if (!path.startsWith(hp))
            throw InvalidArgumentError(
                QStringLiteral("handlerPath"),
                QStringLiteral("handlerPath \"%1\" must be a prefix of requestedUri path \"%2\"")
                    .arg(hp, path),
                hp);
        if (!hp.startsWith(u'/'))
            throw InvalidArgumentError(
                QStringLiteral("handlerPath"),
                QStringLiteral("handlerPath \"%1\" must be root-relative.").arg(hp), hp);
        url.path = path.mid(hp.size());
    }

    auto request = ServerRequestPtr(
        new ServerRequest(std::move(headers), std::move(context), std::move(body)));
    // The object was created non-const just above, so writing through the cast is well defined.
    // All fields are set before the pointer leaves this function.
    auto& r = const_cast<ServerRequest&>(*request);
    r.m_method = method;
    r.m_requestedUri = requestedUri;
    r.m_protocolVersion = protocolVersion;
    r.m_handlerPath = hp;
    r.m_url = url;

    if (method.isEmpty()) badRequest("method", QStringLiteral("cannot be empty."), method);
    checkDecodable(requestedUri);
    if (requestedUri.scheme.isEmpty())
        badRequest("requestedUri", QStringLiteral("must be an absolute URL."),
                   requestedUri.toString());
    if (requestedUri.fragment)
        badRequest("requestedUri", QStringLiteral("may not have a fragment."),
                   requestedUri.toString());
    const QString combined =
        hp + (url.path.startsWith(u'/') && hp.endsWith(u'/') ? url.path.mid(1) : url.path);
    // Catches paths the split cannot represent. An empty path gives "/" and does not match; "//a"
    // joins back as "/a" and is refused too.
    if (combined != path)
        badRequest("requestedUri",
                   QStringLiteral("handlerPath \"%1\" and url \"%2\" must combine to equal "
                                  "requestedUri path \"%3\".")
                       .arg(hp, url.toString(), path),
                   requestedUri.toString());
    return request;
}

ServerRequestPtr changeRequest(const ServerRequest& request, const base::ValueMap& additions) {
    Context context = request.contextPtr();
    if (!additions.empty()) {
        // Works on a copy, since the context map may be shared with other messages. With no
        // additions the same map is passed on uncopied.
        base::ValueMap updated = request.context();
        for (const auto& [key, value] : additions) {
            if (value.isNone())
                updated.remove(key);
            else
                updated.insert(key, value);
        }
        context = makeContext(updated);
    }
    // Goes through build again, so all checks are repeated; the stored handler path already has
    // the form build gives it and passes.
    return ServerRequest::build(request.method(), request.requestedUri(), request.protocolVersion(),
                                request.headerMap(), request.handlerPath(), request.body(),
                                std::move(context));
}

}  // namespace quenlo::server

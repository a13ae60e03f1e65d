#include "platform/http_connection.h"

#include "platform/file_span_stream.h"

#include <http_parser.h>

#include <QLocale>

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quenlo::platform {

namespace {

constexpr qsizetype kReadSlice = 16 * 1024;
// Requests parsed ahead of the one being answered, and request body bytes held for a handler that
// has not read them yet: past either, the connection stops reading from the socket.
constexpr size_t kMaxQueued = 32;
constexpr qint64 kMaxBufferedBody = 1024 * 1024;
// Body bytes handed to the socket and not yet sent: past this, the body stream is not read.
constexpr qint64 kWriteHighWater = 1024 * 1024;
// A file body is sent in bursts of at most this many bytes before the connection gives way to the
// thread's other work (a fast client would otherwise hold the loop for a whole file).
constexpr qint64 kFileBurst = 4 * 1024 * 1024;

bool equalsIgnoreCase(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool hasSplittingChar(const QString& text) {
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0') return true;
    return false;
}

struct ReasonPhrase {
    int code;
    const char* text;
};
constexpr ReasonPhrase kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {204, "No Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

QByteArray reasonPhrase(int code) {
    for (const auto& r : kReasons)
        if (r.code == code) return r.text;
    return "Status " + QByteArray::number(code);
}

QByteArray httpDate(const QDateTime& when) {
    // Formatting a date costs more than the rest of a small response; one per second will do.
    thread_local qint64 cachedSecond = -1;
    thread_local QByteArray cached;
    const qint64 second = when.toSecsSinceEpoch();
    if (second != cachedSecond) {
        cached = QLocale::c().toString(when.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
        cachedSecond = second;
    }
    return cached;
}

const QStringList* findHeader(const std::vector<std::pair<QString, QStringList>>& headers,
                              const char* name) {
    for (const auto& [n, values] : headers)
        if (equalsIgnoreCase(n, name)) return &values;
    return nullptr;
}

void removeHeader(std::vector<std::pair<QString, QStringList>>& headers, const char* name) {
    std::erase_if(headers, [name](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

// The comma-separated items of a header's values, trimmed, empty ones dropped.
QStringList headerItems(const QStringList& values) {
    QStringList items;
    for (const QString& v : values)
        for (const QString& item : v.split(u','))
            if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// host [":" port] as a Host header holds it: a registered name (unreserved characters,
// percent-escapes, sub-delimiters), an IPv4 address or a bracketed IP literal. Nothing that could
// start a path, a query or user information, and no blanks.
bool isValidHost(const QByteArray& host) {
    qsizetype i = 0;
    const qsizetype n = host.size();
    if (i < n && host[i] == '[') {
        ++i;
        while (i < n && (isHexDigit(host[i]) || host[i] == ':' || host[i] == '.' ||
                         host[i] == 'v' || host[i] == 'V'))
            ++i;
        if (i == n || host[i] != ']' || i == 1) return false;
        ++i;
    } else {
        while (i < n && host[i] != ':') {
            const char c = host[i];
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
            const bool subDelim = std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
            if (c == '%') {
                if (i + 2 >= n || !isHexDigit(host[i + 1]) || !isHexDigit(host[i + 2]))
                    return false;
                i += 3;
                continue;
            }
            if (!unreserved && !subDelim) return false;
            ++i;
        }
    }
    if (i == n) return true;
    if (host[i] != ':') return false;
    for (++i; i < n; ++i)
        if (!isDigit(host[i])) return false;
    return true;
}

}  // namespace

bool isHttpTokenChar(QChar c) {
    // Visible ASCII except the separators; one table lookup, as names are checked per character.
    static constexpr auto kToken = [] {
        std::array<bool, 128> table{};
        for (int i = 33; i < 127; ++i) table[size_t(i)] = true;
        for (char sep : std::string_view("\"(),/:;<=>?@[\\]{}")) table[size_t(sep)] = false;
        return table;
    }();
    const ushort u = c.unicode();
    return u < 128 && kToken[u];
}

namespace {

ushort foldAscii(QChar c) {
    const ushort u = c.unicode();
    return u >= 'A' && u <= 'Z' ? ushort(u + 32) : u;
}

}  // namespace

size_t HeaderNameHash::operator()(QStringView name) const noexcept {
    size_t h = 14695981039346656037ull;  // FNV-1a
    for (QChar c : name) h = (h ^ foldAscii(c)) * 1099511628211ull;
    return h;
}

bool HeaderNameEqual::operator()(QStringView a, QStringView b) const noexcept {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// A request body fed by the parser and pulled by the handler. The parser only appends; handing
// data to a waiting reader happens after the parser returns (deliver), so no handler code runs
// inside http-parser.
class HttpConnection::RequestBody final : public ByteStream {
public:
    explicit RequestBody(std::weak_ptr<HttpConnection> connection)
        : m_connection(std::move(connection)) {}

    void push(const char* data, size_t size) {
        if (m_dropped || size == 0) return;
        m_chunks.emplace_back(data, qsizetype(size));
        m_buffered += qint64(size);
    }
    void finish() { m_ended = true; }
    void fail(const QString& error) {
        if (m_ended) return;
        m_failed = true;
        m_error = error;
    }
    // The exchange is over: later data is dropped, a reader still waiting gets a failure.
    void drop(const QString& error) {
        m_chunks.clear();
        m_buffered = 0;
        m_dropped = true;
        fail(error);
    }
    qint64 buffered() const { return m_buffered; }
    bool complete() const { return m_ended || m_failed; }

    void deliver() {
        if (!m_pending) return;
        if (!m_chunks.empty()) {
            QByteArray chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_buffered -= chunk.size();
            std::exchange(m_pending, nullptr)(StreamRead::chunk(std::move(chunk)));
            if (auto c = m_connection.lock()) c->bodyConsumed();
        } else if (m_failed) {
            std::exchange(m_pending, nullptr)(StreamRead::failure(m_error));
        } else if (m_ended) {
            std::exchange(m_pending, nullptr)(StreamRead::end());
        }
    }

    // Runs once, on the handler's first read.
    void setOnFirstRead(std::function<void()> onFirstRead) {
        m_onFirstRead = std::move(onFirstRead);
    }

    void read(Reader reader) override {
        m_pending = std::move(reader);
        if (m_onFirstRead) std::exchange(m_onFirstRead, nullptr)();
        deliver();
    }
    void cancel() override {
        m_pending = nullptr;
        m_onFirstRead = nullptr;
        const bool wasHolding = m_buffered > 0;
        m_chunks.clear();
        m_buffered = 0;
        m_dropped = true;
        if (wasHolding)
            if (auto c = m_connection.lock()) c->bodyConsumed();
    }

private:
    std::weak_ptr<HttpConnection> m_connection;
    std::deque<QByteArray> m_chunks;
    qint64 m_buffered = 0;
    bool m_ended = false;
    bool m_failed = false;
    bool m_dropped = false;
    QString m_error;
    Reader m_pending;
    std::function<void()> m_onFirstRead;
};

// Checks a request head in the bytes before http-parser sees them, as they arrive: the head ends
// at its first empty line; every CR must end a line; no line after the request line may start
// with a blank (obsolete folding); a field name must be a token up to its colon; the request line
// and the header lines have their limits. Keeps its place, so bytes that trickle in are looked at
// once.
struct HttpConnection::HeadScan {
    qsizetype pos = 0;         // next byte to look at
    qsizetype lineStart = -1;  // start of the current line; -1 while skipping empty lines
    qsizetype headerStart = 0;
    int lines = 0;  // lines seen, the request line included

    // 0 while the head is incomplete; its length when complete; or, negated, the refusal status.
    qsizetype step(const QByteArray& in) {
        const char* p = in.constData();
        const qsizetype n = in.size();
        for (; pos < n; ++pos) {
            const char c = p[pos];
            if (c == '\r') {
                if (pos + 1 == n) return checkLimits();
                if (p[pos + 1] != '\n') return -400;
                continue;
            }
            if (lineStart < 0) {
                // Empty lines before a request are ignored.
                if (c == '\n') continue;
                lineStart = pos;
            }
            if (c != '\n') continue;
            const qsizetype end = pos > 0 && p[pos - 1] == '\r' ? pos - 1 : pos;
            const QByteArrayView line(p + lineStart, end - lineStart);
            lineStart = pos + 1;
            if (lines == 0) {
                if (line.size() > kMaxRequestLine) return -414;
                headerStart = pos + 1;
                ++lines;
                continue;
            }
            if (line.isEmpty()) return lineStart;
            if (++lines - 1 > kMaxHeaderLines || pos + 1 - headerStart > kMaxHeaderBlock)
                return -431;
            // A folded line starts with a blank, which no field name holds.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return -400;
            for (qsizetype i = 0; i < colon; ++i)
                if (!isHttpTokenChar(QChar(uchar(line[i])))) return -400;
        }
        return checkLimits();
    }
    qsizetype checkLimits() const {
        if (lines == 0 && lineStart < 0 && pos > kMaxRequestLine) return -400;
        if (lines == 0 && lineStart >= 0 && pos - lineStart > kMaxRequestLine) return -414;
        if (lines > 0 && pos - headerStart > kMaxHeaderBlock) return -431;
        return 0;
    }
};

// http-parser and the state of the request it is in the middle of.
struct HttpConnection::Parser {
    http_parser parser;
    http_parser_settings settings;
    HttpConnection* owner = nullptr;

    QByteArray url;
    QByteArray field;
    QByteArray value;
    bool inValue = false;
    std::vector<std::pair<QString, QStringList>> headers;
    // Name -> place in headers, keyed by views of the names held there (their text does not
    // move when the vector grows); built only for heads of many lines, as a small head is
    // searched faster in place.
    std::unordered_map<QStringView, size_t, HeaderNameHash, HeaderNameEqual> headerIndex;
    static constexpr size_t kLinearUpTo = 16;
    std::vector<HttpExchangePtr> arrived;  // heads parsed in this call, not yet handed out
    int refusal = 400;                     // the status that answers a head refused below

    explicit Parser(HttpConnection* c) : owner(c) {
        http_parser_init(&parser, HTTP_REQUEST);
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_message_begin = [](http_parser* p) { return self(p).begin(); };
        settings.on_url = [](http_parser* p, const char* at, size_t n) {
            return self(p).onUrl(at, n);
        };
        settings.on_header_field = [](http_parser* p, const char* at, size_t n) {
            return self(p).onField(at, n);
        };
        settings.on_header_value = [](http_parser* p, const char* at, size_t n) {
            return self(p).onValue(at, n);
        };
        settings.on_headers_complete = [](http_parser* p) { return self(p).headersComplete(); };
        settings.on_body = [](http_parser* p, const char* at, size_t n) {
            if (self(p).owner->m_parsingBody) self(p).owner->m_parsingBody->push(at, n);
            return 0;
        };
        settings.on_message_complete = [](http_parser* p) { return self(p).messageComplete(); };
    }
    static Parser& self(http_parser* p) { return *static_cast<Parser*>(p->data); }

    int begin() {
        url.clear();
        field.clear();
        value.clear();
        inValue = false;
        headers.clear();
        headerIndex.clear();
        refusal = 400;
        return 0;
    }
    int onUrl(const char* at, size_t n) {
        url.append(at, qsizetype(n));
        return 0;
    }
    void commitHeader() {
        if (field.isEmpty() && !inValue) return;
        QString name = QString::fromLatin1(field);
        const QString v = QString::fromLatin1(value).trimmed();
        if (const auto at = placeOf(name)) {
            headers[*at].second << v;
        } else {
            headers.emplace_back(std::move(name), QStringList{v});
            if (!headerIndex.empty())
                headerIndex.emplace(headers.back().first, headers.size() - 1);
            else if (headers.size() > kLinearUpTo)
                for (size_t i = 0; i < headers.size(); ++i)
                    headerIndex.emplace(headers[i].first, i);
        }
        field.clear();
        value.clear();
        inValue = false;
    }
    int onField(const char* at, size_t n) {
        if (inValue) commitHeader();
        field.append(at, qsizetype(n));
        return 0;
    }
    int onValue(const char* at, size_t n) {
        inValue = true;
        value.append(at, qsizetype(n));
        return 0;
    }
    // Names are tokens (checked by the head scan), so ASCII folding is the whole of their case.
    std::optional<size_t> placeOf(QStringView name) const {
        if (headerIndex.empty()) {
            for (size_t i = 0; i < headers.size(); ++i)
                if (HeaderNameEqual()(headers[i].first, name)) return i;
            return std::nullopt;
        }
        const auto it = headerIndex.find(name);
        return it == headerIndex.end() ? std::nullopt : std::optional<size_t>(it->second);
    }
    const QStringList* header(QStringView name) const {
        const auto at = placeOf(name);
        return at ? &headers[*at].second : nullptr;
    }
    // Refuses a body length that two parties could read differently: more than one
    // content-length (even equal ones), content-length beside transfer-encoding, a
    // transfer-encoding other than plain chunked, or transfer-encoding in an HTTP/1.0 request
    // (which has no chunks).
    bool framingIsSafe() const {
        const QStringList* length = header(u"content-length");
        const QStringList* coding = header(u"transfer-encoding");
        if (length && (headerItems(*length).size() != 1)) return false;
        if (length && coding) return false;
        if (coding) {
            if (parser.http_minor == 0) return false;
            const QStringList items = headerItems(*coding);
            if (items.size() != 1 || !equalsIgnoreCase(items.front(), "chunked")) return false;
        }
        return true;
    }
    // An HTTP/1.1 request names exactly one host; none names a host that is no host[:port].
    bool hostIsSound() const {
        const QStringList* host = header(u"host");
        if (!host) return parser.http_minor == 0;
        return host->size() == 1 && isValidHost(host->front().toLatin1());
    }
    // The status that refuses the head, or 0 when it may be served.
    int refusalOf() const {
        if (parser.http_major != 1) return 505;
        if (!hostIsSound() || !framingIsSafe()) return 400;
        if (const QStringList* expect = header(u"expect"); expect && parser.http_minor > 0) {
            // An HTTP/1.0 client expects nothing; an HTTP/1.1 one may ask only for "100-continue".
            if (expect->size() != 1 || !equalsIgnoreCase(expect->front(), "100-continue"))
                return 417;
        }
        return 0;
    }
    int headersComplete() {
        commitHeader();
        if (const int status = refusalOf()) {
            refusal = status;
            return -1;
        }
        HttpConnection& c = *owner;
        // refusalOf() let only "100-continue" through in HTTP/1.1 and ignores HTTP/1.0's.
        const bool expectsContinue = parser.http_minor > 0 && header(u"expect");
        auto ex = HttpExchangePtr(new HttpExchange());
        HttpRequestHead& h = ex->m_head;
        h.method = QString::fromLatin1(http_method_str(http_method(parser.method)));
        h.target = url;
        h.protocolVersion = QStringLiteral("%1.%2").arg(parser.http_major).arg(parser.http_minor);
        h.headers = std::move(headers);
        h.connection = c.m_info;
        ex->m_connection = c.weak_from_this();
        ex->m_keepAlive = http_should_keep_alive(&parser) != 0;
        ex->m_isHead = parser.method == HTTP_HEAD;
        ex->m_http10 = parser.http_major == 1 && parser.http_minor == 0;
        auto body = std::make_shared<RequestBody>(c.weak_from_this());
        ex->m_body = body;
        if (expectsContinue) {
            ex->m_continue = HttpExchange::Continue::Expected;
            std::weak_ptr<HttpExchange> weak = ex;
            body->setOnFirstRead([weak, connection = c.weak_from_this()] {
                auto e = weak.lock();
                auto owner = connection.lock();
                if (e && owner) owner->continueAsked(*e);
            });
        }
        c.m_parsing = ex;
        c.m_parsingBody = body;
        c.m_queue.push_back(ex);
        arrived.push_back(ex);
        headers.clear();
        headerIndex.clear();
        c.m_inBody = true;
        return 0;
    }
    int messageComplete() {
        HttpConnection& c = *owner;
        c.m_inBody = false;
        if (c.m_parsingBody) c.m_parsingBody->finish();
        const bool keepAlive = c.m_parsing && c.m_parsing->m_keepAlive;
        c.m_parsing.reset();
        // The body stream object lives on with the exchange; only the parser lets go of it.
        c.m_parsingBody.reset();
        if (!keepAlive || parser.upgrade) c.m_inputDone = true;
        // Stops at the end of the message: the next head is checked before it is parsed.
        http_parser_pause(&parser, 1);
        return 0;
    }
};

bool HttpExchange::setHeader(const QString& name, const QStringList& values) {
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isHttpTokenChar)) return false;
    for (const QString& v : values)
        if (hasSplittingChar(v)) return false;
    removeHeader(m_headers, name.toLatin1().constData());
    if (!values.isEmpty()) m_headers.emplace_back(name, values);
    return true;
}

void HttpExchange::setDate(const QDateTime& when) {
    m_date = when;
}

void HttpExchange::send(ByteStreamPtr body, Done done) {
    assert(!sent() && "an exchange is answered once");
    if (!body) body = chunksStream({});
    auto c = m_connection.lock();
    if (sent() || !c || c->m_closed) {
        body->cancel();
        m_finished = true;
        done(false, m_clientLeft ? QStringLiteral("the client went away")
                                 : QStringLiteral("connection closed"));
        return;
    }
    if (m_malformed) {
        body->cancel();
        done(false, QStringLiteral("malformed request body"));
        becomeRefusal(400);
    } else {
        m_responseBody = std::move(body);
        m_done = std::move(done);
    }
    c->startNext();
}

void HttpExchange::becomeRefusal(int status) {
    const QByteArray text = reasonPhrase(status);
    m_keepAlive = false;
    m_status = status;
    m_headers.clear();
    setHeader(QStringLiteral("content-type"), {QStringLiteral("text/plain")});
    setHeader(QStringLiteral("content-length"), {QString::number(text.size())});
    m_date = QDateTime::currentDateTimeUtc();
    m_responseBody = bytesStream(text);
    m_done = [](bool, const QString&) {};
}

HttpConnection::HttpConnection(std::unique_ptr<HttpTransport> transport, HttpConnectionInfo info,
                               RequestSink onRequest, ClosedSink onClosed,
                               HttpServerOptions options)
    : m_transport(std::move(transport)),
      m_info(std::move(info)),
      m_onRequest(std::move(onRequest)),
      m_onClosed(std::move(onClosed)),
      m_options(options),
      m_parser(std::make_unique<Parser>(this)),
      m_scan(std::make_unique<HeadScan>()) {}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::backlogged() const {
    return m_queue.size() >= kMaxQueued ||
           (m_parsingBody && m_parsingBody->buffered() >= kMaxBufferedBody);
}

void HttpConnection::readable() {
    feed();
}

void HttpConnection::feed() {
    if (m_inFeed || m_closed) return;
    auto self = shared_from_this();
    m_inFeed = true;
    while (!m_closed && !m_inputDone && !backlogged()) {
        if (!parseBuffered()) {
            const QByteArray data = m_transport->read(kReadSlice);
            if (data.isEmpty()) break;
            m_input += data;
            continue;
        }
        // Wake a handler waiting for body bytes, then hand out the new requests.
        for (const auto& ex : m_queue) static_cast<RequestBody&>(*ex->m_body).deliver();
        auto arrived = std::exchange(m_parser->arrived, {});
        for (const auto& ex : arrived)
            if (!m_closed) m_onRequest(ex);
    }
    m_inFeed = false;
    if (!m_closed && m_inputDone && m_queue.empty()) closeAfterFlush();
    updateDeadline();
}

bool HttpConnection::parseBuffered() {
    http_parser& parser = m_parser->parser;
    bool progress = false;
    // Heads and bodies alternate through what is buffered, as one parse of it would.
    while (!m_input.isEmpty() && !m_inputDone && !m_closed) {
        qsizetype length = m_input.size();
        if (!m_inBody) {
            // A head goes to the parser only when it is whole and has passed the scan.
            const qsizetype scanned = m_scan->step(m_input);
            if (scanned < 0) {
                refuse(int(-scanned));
                return true;
            }
            if (scanned == 0) break;
            length = scanned;
            *m_scan = HeadScan();
            m_anyRequest = true;
        }
        progress = true;
        const size_t used =
            http_parser_execute(&parser, &m_parser->settings, m_input.constData(), size_t(length));
        m_input.remove(0, qsizetype(used));
        const auto err = HTTP_PARSER_ERRNO(&parser);
        if (err == HPE_PAUSED) {
            if (!m_inputDone) http_parser_pause(&parser, 0);
        } else if (err != HPE_OK) {
            if (m_parsing)
                refuseBody(m_parsing, err);
            else
                refuse(err == HPE_CB_headers_complete ? m_parser->refusal : 400);
        } else if (parser.upgrade) {
            m_inputDone = true;
        }
    }
    return progress;
}

void HttpConnection::bodyConsumed() {
    if (!m_inFeed && !backlogged()) feed();
}

void HttpConnection::refuse(int status) {
    if (m_refused) return;
    m_refused = true;
    m_inputDone = true;
    auto ex = HttpExchangePtr(new HttpExchange());
    ex->m_connection = weak_from_this();
    auto noBody = std::make_shared<RequestBody>(weak_from_this());
    noBody->finish();
    ex->m_body = noBody;
    m_queue.push_back(ex);
    ex->becomeRefusal(status);
    startNext();
}

void HttpConnection::refuseBody(HttpExchangePtr ex, int err) {
    // The body broke off mid-way: nothing after it can be read, and this request is answered
    // 400 unless its response is already on the wire.
    m_parsingBody->fail(QStringLiteral("malformed request body: %1")
                            .arg(QString::fromLatin1(http_errno_name(http_errno(err)))));
    m_parsing.reset();
    m_parsingBody.reset();
    m_inputDone = true;
    auto& arrived = m_parser->arrived;
    if (auto it = std::find(arrived.begin(), arrived.end(), ex); it != arrived.end()) {
        // Its handler has not seen it yet: answer as for a bad head.
        arrived.erase(it);
        std::erase(m_queue, ex);
        refuse(400);
        return;
    }
    const bool onTheWire = m_writing && !m_queue.empty() && m_queue.front() == ex;
    if (onTheWire || ex->m_finished) return;
    ex->m_malformed = true;
    if (ex->m_done) {
        // Answered, waiting for its turn: the answer is dropped for the 400.
        if (auto b = std::exchange(ex->m_responseBody, nullptr)) b->cancel();
        std::exchange(ex->m_done, nullptr)(false, QStringLiteral("malformed request body"));
        ex->becomeRefusal(400);
    }
}

void HttpConnection::continueAsked(HttpExchange& ex) {
    if (ex.m_continue != HttpExchange::Continue::Expected || m_closed) return;
    // A client that sent its body anyway needs no invitation.
    if (static_cast<RequestBody&>(*ex.m_body).complete() || ex.m_finished) return;
    ex.m_continue = HttpExchange::Continue::Asked;
    // The interim answer takes the exchange's place on the wire: after every earlier response.
    if (!m_writing && !m_queue.empty() && m_queue.front().get() == &ex) startNext();
}

void HttpConnection::startNext() {
    if (m_writing || m_closed || m_queue.empty()) return;
    HttpExchange& front = *m_queue.front();
    if (front.m_continue == HttpExchange::Continue::Asked) {
        front.m_continue = HttpExchange::Continue::Sent;
        if (!send("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    if (!front.m_done) return;
    m_writing = true;
    writeHead(front);
    if (m_closed) return;
    pumpBody();
}

void HttpConnection::writeHead(HttpExchange& ex) {
    auto& headers = ex.m_headers;
    const int status = ex.m_status;
    const bool noBody = ex.m_isHead || status < 200 || status == 204 || status == 304;
    const QStringList* coding = findHeader(headers, "transfer-encoding");
    const QStringList* length = findHeader(headers, "content-length");
    bool chunked = coding && !headerItems(*coding).isEmpty() &&
                   equalsIgnoreCase(headerItems(*coding).back(), "chunked");
    if (!coding && !length && ex.m_autoChunked) {
        chunked = true;
        if (!ex.m_http10)
            headers.emplace_back(QStringLiteral("transfer-encoding"),
                                 QStringList{QStringLiteral("chunked")});
    }
    if (chunked && ex.m_http10) {
        // An HTTP/1.0 client knows no chunks: the body then ends with the connection.
        removeHeader(headers, "transfer-encoding");
        chunked = false;
        length = nullptr;
    }
    if (chunked) {
        // Two length statements would let the client pick one; the chunks are the truth.
        removeHeader(headers, "content-length");
        length = nullptr;
    }
    bool lengthOk = true;
    qint64 declared = 0;
    if (length) {
        const QStringList items = headerItems(*length);
        declared = items.size() == 1 ? items.front().toLongLong(&lengthOk) : 0;
        lengthOk = lengthOk && items.size() == 1 && declared >= 0;
    }
    if (noBody)
        m_framing = Framing::None;
    else if (chunked)
        m_framing = Framing::Chunked;
    else if (length && lengthOk)
        m_framing = Framing::Length;
    else
        m_framing = Framing::UntilClose;
    m_remaining = declared;

    if (const QStringList* conn = findHeader(headers, "connection"))
        for (const QString& item : headerItems(*conn))
            if (equalsIgnoreCase(item, "close")) m_closeAfter = true;
    const bool lastOne = m_inputDone && m_queue.size() == 1;
    if (!ex.m_keepAlive || m_framing == Framing::UntilClose || lastOne) m_closeAfter = true;
    // The client waits for "100 Continue" before it sends the body, or sends it anyway: either
    // way the end of this request cannot be known, so the connection ends with the response.
    if (ex.m_continue == HttpExchange::Continue::Expected &&
        !static_cast<RequestBody&>(*ex.m_body).complete())
        m_closeAfter = true;

    QByteArray head;
    head.reserve(256);
    head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, values] : headers)
        for (const QString& v : values) head += name.toLatin1() + ": " + v.toUtf8() + "\r\n";
    if (ex.m_date.isValid()) head += "date: " + httpDate(ex.m_date) + "\r\n";
    if (!findHeader(headers, "connection")) {
        if (m_closeAfter)
            head += "connection: close\r\n";
        else if (ex.m_http10)
            head += "connection: keep-alive\r\n";
    }
    head += "\r\n";
    send(head);
}

void HttpConnection::written() {
    if (m_writing) pumpBody();
}

void HttpConnection::pumpBody() {
    if (m_inPump) return;
    auto self = shared_from_this();
    m_inPump = true;
    while (m_writing && !m_closed && !m_readPending) {
        HttpExchangePtr ex = m_queue.front();
        if (m_framing == Framing::None) {
            finishCurrent(true, {});
            continue;  // the next response may have started
        }
        if (m_transport->bytesToWrite() >= kWriteHighWater) break;
        if (FileSpanStream* file = m_copyFileBodies || m_framing == Framing::Chunked
                                       ? nullptr
                                       : ex->m_responseBody->fileSpan()) {
            if (!sendFileSpan(*file)) break;
            continue;
        }
        m_readPending = true;
        // 0: waiting; 1: answered before read() returned; 2: read() returned first.
        auto sync = std::make_shared<int>(0);
        std::weak_ptr<HttpConnection> weak = weak_from_this();
        ByteStreamPtr body = ex->m_responseBody;
        auto reader = [weak, ex, sync, this](StreamRead step) {
            auto c = weak.lock();
            const bool later = *sync == 2;
            *sync = 1;
            if (!c || c->m_queue.empty() || c->m_queue.front() != ex || !c->m_writing) return;
            m_readPending = false;
            switch (step.kind) {
                case StreamRead::Kind::Data: {
                    QByteArray data = std::move(step.data);
                    // A failed send has ended the exchange as the client having left.
                    if (m_framing == Framing::Length && data.size() > m_remaining) {
                        if (!send(data.left(m_remaining))) return;
                        m_remaining = 0;
                        finishCurrent(false, QStringLiteral("body longer than its content-length"));
                        return;
                    }
                    if (data.isEmpty()) break;
                    if (m_framing == Framing::Chunked) {
                        if (!send(QByteArray::number(data.size(), 16) + "\r\n") || !send(data) ||
                            !send("\r\n"))
                            return;
                    } else {
                        m_remaining -= data.size();
                        if (!send(data)) return;
                    }
                    break;
                }
                case StreamRead::Kind::End:
                    if (m_framing == Framing::Length && m_remaining > 0) {
                        finishCurrent(false,
                                      QStringLiteral("body shorter than its content-length"));
                        return;
                    }
                    if (m_framing == Framing::Chunked && !send("0\r\n\r\n")) return;
                    finishCurrent(true, {});
                    return;
                case StreamRead::Kind::Error:
                    finishCurrent(false, step.error);
                    return;
            }
            if (later) c->pumpBody();
        };
        try {
            body->read(std::move(reader));
        } catch (...) {
            // A stream that throws has failed; the failure stays inside the connection.
            if (*sync == 0 && m_writing && !m_queue.empty() && m_queue.front() == ex) {
                *sync = 1;
                m_readPending = false;
                finishCurrent(false, QStringLiteral("the body stream threw"));
                continue;
            }
        }
        if (*sync != 1) {
            *sync = 2;
            break;
        }
    }
    m_inPump = false;
}

bool HttpConnection::sendFileSpan(FileSpanStream& file) {
    // The head and whatever was queued before go first: sendfile writes past the queue.
    if (m_transport->bytesToWrite() > 0) return false;
    const bool bounded = m_framing == Framing::Length;
    if (file.remaining() == 0 || (bounded && m_remaining == 0)) {
        if (bounded && m_remaining > 0)
            finishCurrent(false, QStringLiteral("body shorter than its content-length"));
        else if (file.remaining() > 0)
            finishCurrent(false, QStringLiteral("body longer than its content-length"));
        else
            finishCurrent(true, {});
        return true;
    }
    qint64 want = std::min(file.remaining(), kFileBurst);
    if (bounded) want = std::min(want, m_remaining);
    const qint64 sent = m_transport->sendFile(file.fd(), file.offset(), want);
    switch (sent) {
        case HttpTransport::kSendFileUnsupported:
            m_copyFileBodies = true;  // the caller goes on reading the stream
            return true;
        case HttpTransport::kSendFileBlocked:
            return false;
        case HttpTransport::kSendFileBroken:
            // The transport reports the disconnection from the event loop.
            return false;
        case 0:
            // The file shrank below its span while being sent: the response ends short, and the
            // connection with it, since the client cannot frame what follows.
            finishCurrent(false, QStringLiteral("the file ended before its span"));
            return true;
        default:
            break;
    }
    file.advance(sent);
    if (bounded) m_remaining -= sent;
    m_fileBurst += sent;
    if (m_fileBurst >= kFileBurst) {
        m_fileBurst = 0;
        m_transport->notifyWritable();
        return false;
    }
    return true;
}

void HttpConnection::finishCurrent(bool ok, const QString& error) {
    HttpExchangePtr ex = m_queue.front();
    m_queue.pop_front();
    m_writing = false;
    m_readPending = false;
    ex->m_finished = true;
    ByteStreamPtr body = std::move(ex->m_responseBody);
    if (!ok && body) body->cancel();
    static_cast<RequestBody&>(*ex->m_body).drop(QStringLiteral("the response was sent"));
    if (m_parsingBody && ex->m_body.get() == m_parsingBody.get()) {
        // The rest of this request's body is still to come: read past it, or close if the
        // request cannot be read to its end.
        if (!ok) m_closeAfter = true;
    }
    const bool close = !ok || m_closeAfter;
    HttpExchange::Done done = std::exchange(ex->m_done, nullptr);
    body.reset();
    if (close) {
        // A broken body leaves the client unable to frame the rest: end the connection.
        closeAfterFlush();
    }
    if (done) done(ok, error);
    if (m_closed) return;
    if (m_inputDone && m_queue.empty()) {
        closeAfterFlush();
        return;
    }
    startNext();
    feed();
}

void HttpConnection::closeAfterFlush() {
    if (m_closed) return;
    shutDown(QStringLiteral("connection closed"), false);
    m_transport->close();
}

void HttpConnection::disconnected() {
    if (m_closed) return;
    shutDown(QStringLiteral("the client went away"), true);
    m_transport->abort();
}

void HttpConnection::abort() {
    if (m_closed) return;
    shutDown(QStringLiteral("the server closed the connection"), false);
    m_transport->abort();
}

bool HttpConnection::send(const QByteArray& bytes) {
    if (m_closed) return false;
    if (m_transport->write(bytes)) return true;
    // Nothing more reaches the client: stop pulling bodies at once.
    disconnected();
    return false;
}

void HttpConnection::updateDeadline() {
    Wait wanted = Wait::None;
    if (!m_closed && !m_inputDone && m_queue.empty() && !m_parsing)
        wanted = !m_input.isEmpty() || !m_anyRequest ? Wait::Head : Wait::Idle;
    if (wanted == m_wait) return;  // a deadline already running is not pushed back
    m_wait = wanted;
    if (wanted != Wait::None)
        m_deadline = std::chrono::steady_clock::now() +
                     (wanted == Wait::Head ? m_options.headTimeout : m_options.keepAliveTimeout);
}

void HttpConnection::closeIfWaitedOut(std::chrono::steady_clock::time_point now) {
    if (!m_closed && m_wait != Wait::None && now >= m_deadline) closeAfterFlush();
}

void HttpConnection::shutDown(const QString& reason, bool clientLeft) {
    auto self = shared_from_this();
    m_closed = true;
    m_wait = Wait::None;
    m_inputDone = true;
    m_writing = false;
    m_readPending = false;
    auto queue = std::exchange(m_queue, {});
    m_parsing.reset();
    m_parsingBody.reset();
    m_parser->arrived.clear();
    for (const auto& ex : queue) {
        auto& body = static_cast<RequestBody&>(*ex->m_body);
        body.fail(reason);
        body.deliver();
        ex->m_clientLeft = clientLeft;
        if (!ex->m_done) continue;  // its handler learns of it when it answers
        ex->m_finished = true;
        if (auto b = std::exchange(ex->m_responseBody, nullptr)) b->cancel();
        std::exchange(ex->m_done, nullptr)(false, reason);
    }
    if (m_onClosed) std::exchange(m_onClosed, nullptr)();
}

}  // namespace quenlo::platform

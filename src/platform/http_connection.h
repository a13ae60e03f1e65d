#pragma once

#include "platform/byte_stream.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenlo::platform {

class HttpConnection;

// Whether a character may stand in an HTTP token (a header name, a media type part).
bool isHttpTokenChar(QChar c);

// Hashes and compares header names with ASCII letters folded, for maps keyed by views of names
// that are stored elsewhere (names are tokens, so ASCII folding is the whole of their case).
struct HeaderNameHash {
    size_t operator()(QStringView name) const noexcept;
};
struct HeaderNameEqual {
    bool operator()(QStringView a, QStringView b) const noexcept;
};

// How long a connection may wait for its client. A response in progress is never timed out (a
// paused player may leave a proxied stream unread for a long time), nor is a request whose head
// has arrived.
struct HttpServerOptions {
    // A request head must be complete this long after the connection opened or after its first
    // byte arrived.
    std::chrono::milliseconds headTimeout{30'000};
    // A kept-alive connection idle between requests closes after this.
    std::chrono::milliseconds keepAliveTimeout{60'000};
};

// Who is at the other end of a connection, as the accepting socket reports it.
struct HttpConnectionInfo {
    QHostAddress remoteAddress;
    quint16 remotePort = 0;
    QHostAddress localAddress;
    quint16 localPort = 0;
    // The addresses as text, worked out once per connection.
    QString remoteAddressText;
    QString localAddressText;
};

// The parsed head of one request. Header names keep the spelling of their first occurrence;
// values of repeated names are collected in order.
struct HttpRequestHead {
    QString method;
    QByteArray target;        // the request target exactly as received
    QString protocolVersion;  // "1.1", "1.0"
    std::vector<std::pair<QString, QStringList>> headers;
    HttpConnectionInfo connection;
    bool tls = false;
};

// One request and the response that answers it, handed out by the connection when the request's
// head has been parsed. Lives on the connection's thread. The exchange stays valid after the
// connection is gone: its response then fails at once.
//
// The response is set up with the setters, then started with send(), once. send() writes the head
// and feeds the body stream to the client with back-pressure, in request order on the
// connection. `done` runs exactly once: with true when the whole response was handed to the
// socket, or with false and a reason when the body failed or the client went away (then
// clientLeft() is true); in every case the body stream has been released (cancelled when not read
// to its end). A failed send stops pulling the body at once.
//
// A request with "Expect: 100-continue" gets its interim "100 Continue" when the handler first
// reads its body; a response sent without reading it closes the connection.
class HttpExchange {
public:
    using Done = std::function<void(bool ok, const QString& error)>;

    const HttpRequestHead& head() const { return m_head; }
    // The request body with any chunked transfer coding undone; empty for a request without one.
    ByteStreamPtr body() const { return m_body; }

    void setBufferOutput(bool on) { m_bufferOutput = on; }
    void setStatusCode(int code) { m_status = code; }
    // Automatic chunked framing of a body of unknown length.
    void setAutoChunked(bool on) { m_autoChunked = on; }
    // Sets one header's whole list of values, replacing any earlier values under that name
    // (letter case ignored). Refuses (returns false, sets nothing) a name or value holding CR, LF
    // or NUL, or an empty or non-token name, so that no response can be split.
    bool setHeader(const QString& name, const QStringList& values);
    void setDate(const QDateTime& when);
    void send(ByteStreamPtr body, Done done);

    bool sent() const { return bool(m_done) || m_finished; }
    // Whether the response failed because the client went away.
    bool clientLeft() const { return m_clientLeft; }

private:
    friend class HttpConnection;
    HttpExchange() = default;
    // Stands in a refusal ("400 Bad Request" and the like) for whatever the handler answered.
    void becomeRefusal(int status);

    // The interim answer to "Expect: 100-continue": not asked for, wanted by the client, asked
    // for by the handler's first read (waiting for its turn on the wire), written.
    enum class Continue { None, Expected, Asked, Sent };

    HttpRequestHead m_head;
    ByteStreamPtr m_body;
    std::weak_ptr<HttpConnection> m_connection;
    bool m_keepAlive = true;
    bool m_isHead = false;
    bool m_http10 = false;
    bool m_malformed = false;  // the request body broke off; answered 400
    Continue m_continue = Continue::None;
    bool m_clientLeft = false;

    bool m_bufferOutput = true;
    int m_status = 200;
    bool m_autoChunked = false;
    std::vector<std::pair<QString, QStringList>> m_headers;
    QDateTime m_date;
    ByteStreamPtr m_responseBody;
    Done m_done;
    bool m_finished = false;
};
using HttpExchangePtr = std::shared_ptr<HttpExchange>;

// The byte pipe under a connection: a socket, or memory for the fuzzer.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Up to `max` bytes of what has arrived.
    virtual QByteArray read(qint64 max) = 0;
    // Queues the bytes for the peer. Returns false when the connection is broken: the bytes are
    // dropped, and so will be every later write.
    virtual bool write(const QByteArray& bytes) = 0;
    // Bytes handed to write() that the peer has not taken yet.
    virtual qint64 bytesToWrite() const = 0;
    // Sends what is buffered, then closes.
    virtual void close() = 0;

    // What sendFile answers instead of a count of bytes sent.
    static constexpr qint64 kSendFileBlocked = -1;      // takes nothing now; written() follows
    static constexpr qint64 kSendFileBroken = -2;       // the connection is broken
    static constexpr qint64 kSendFileUnsupported = -3;  // not here: copy the bytes instead
    // Sends up to `count` bytes of the file `fd` from `offset` straight from the file (nothing
    // may be queued before them). Answers the bytes sent, 0 when the file ends before `offset`,
    // or one of the answers above.
    virtual qint64 sendFile(int fd, qint64 offset, qint64 count) {
        (void)fd, (void)offset, (void)count;
        return kSendFileUnsupported;
    }
    // Asks for a written() event as soon as the transport can take bytes.
    virtual void notifyWritable() {}
    // Closes at once, dropping what is buffered.
    virtual void abort() = 0;
};

// A transport over memory: the client's bytes given at once, the server's bytes kept. Drives a
// connection without a socket (the request fuzzer, benchmarks, tests).
class MemoryTransport : public HttpTransport {
public:
    explicit MemoryTransport(QByteArray input) : m_input(std::move(input)) {}
    QByteArray read(qint64 max) override {
        const QByteArray part = m_input.mid(m_pos, max);
        m_pos += part.size();
        return part;
    }
    bool write(const QByteArray& bytes) override {
        m_written += bytes;
        return true;
    }
    qint64 bytesToWrite() const override { return 0; }
    void close() override {}
    void abort() override {}
    const QByteArray& written() const { return m_written; }

private:
    QByteArray m_input;
    qsizetype m_pos = 0;
    QByteArray m_written;
};

// The HTTP/1.x protocol of one connection over a transport: parses requests with http-parser
// (keep-alive, pipelining, HTTP/1.0, chunked request bodies), refuses what it cannot frame safely
// or read unambiguously (400, 414, 417, 431, 505) and closes, and writes responses in request
// order with back-pressure. Each request head is checked whole before http-parser sees it: line
// ends, folding, field names and the number of lines. Closes a connection whose request head
// does not arrive in time or that stays idle too long between requests (see HttpServerOptions).
// Lives on the thread that owns the transport; the owner forwards the transport's events to it.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    using RequestSink = std::function<void(HttpExchangePtr)>;
    // Runs once when the connection has closed for good.
    using ClosedSink = std::function<void()>;

    HttpConnection(std::unique_ptr<HttpTransport> transport, HttpConnectionInfo info,
                   RequestSink onRequest, ClosedSink onClosed, HttpServerOptions options = {});
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Transport events.
    void readable();
    void written();
    void disconnected();
    // Closes at once: responses under way fail, their bodies are cancelled.
    void abort();

    bool isClosed() const { return m_closed; }
    // Closes the connection if it has kept the server waiting past its time-out. The owner calls
    // this now and then (a deadline is a time stamp, cheaper than a timer per connection).
    void closeIfWaitedOut(std::chrono::steady_clock::time_point now);

    // Past these a request is refused: 414 for the request line, 431 for the header lines.
    static constexpr qsizetype kMaxRequestLine = 8 * 1024;
    static constexpr qsizetype kMaxHeaderBlock = 64 * 1024;
    static constexpr int kMaxHeaderLines = 100;

private:
    friend class HttpExchange;
    struct Parser;
    struct HeadScan;
    class RequestBody;

    void feed();
    // Parses what is buffered as far as it goes; false when more bytes are needed.
    bool parseBuffered();
    bool backlogged() const;
    void refuse(int status);
    void refuseBody(HttpExchangePtr ex, int err);
    void continueAsked(HttpExchange& ex);
    void startNext();
    void pumpBody();
    void finishCurrent(bool ok, const QString& error);
    void writeHead(HttpExchange& ex);
    void closeAfterFlush();
    void shutDown(const QString& reason, bool clientLeft);
    void bodyConsumed();
    // Writes to the transport; on a broken connection ends it as the client having left.
    bool send(const QByteArray& bytes);
    // Sends the next part of a file body from the file itself; false when it waits for the
    // transport (a written() event resumes it).
    bool sendFileSpan(FileSpanStream& file);
    void updateDeadline();

    std::unique_ptr<HttpTransport> m_transport;
    HttpConnectionInfo m_info;
    RequestSink m_onRequest;
    ClosedSink m_onClosed;
    HttpServerOptions m_options;
    std::unique_ptr<Parser> m_parser;
    std::unique_ptr<HeadScan> m_scan;
    // Bytes read from the transport and not yet given to the parser: a request head is held here
    // until it is complete and checked.
    QByteArray m_input;
    bool m_inBody = false;      // the parser is past a head and in its body
    bool m_anyRequest = false;  // a head has arrived: waiting from then on is idling

    // What the connection waits for from the client (the head, or a next request), and until
    // when.
    enum class Wait { None, Head, Idle };
    Wait m_wait = Wait::None;
    std::chrono::steady_clock::time_point m_deadline;

    // Exchanges in request order; the front one is the one being answered.
    std::deque<HttpExchangePtr> m_queue;
    // The exchange whose request is being parsed (its body still arriving), if any.
    HttpExchangePtr m_parsing;
    std::shared_ptr<RequestBody> m_parsingBody;
    bool m_inputDone = false;  // no further requests are read (error, close, upgrade)
    bool m_refused = false;    // a 400 stands at the end of the queue
    bool m_closed = false;
    bool m_inFeed = false;

    // The response being written (front of the queue).
    enum class Framing { None, Length, Chunked, UntilClose };
    bool m_writing = false;
    bool m_inPump = false;
    bool m_readPending = false;
    bool m_closeAfter = false;
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0;
    // File bodies go out with sendfile until the transport refuses it once; then they are read.
    bool m_copyFileBodies = false;
    qint64 m_fileBurst = 0;  // bytes sent from files since the connection last gave way
};

}  // namespace quenlo::platform

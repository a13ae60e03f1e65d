#pragma once

// A real HTTP server on 127.0.0.1 (the platform server, port 0) serving the fixtures that the
// request tests fetch. It runs on a thread of its own (so a client that reads at full speed never
// starves the test's loop) and records every request it saw; any thread may ask what it saw.
//
//   /text             "hello text" (text/plain)
//   /json             {"a":1,"b":[1,2]}
//   /bytes            the 256 byte values in order
//   /echo             a JSON map of the request: method, target, headers (lower-case names), body
//   /slow?n=&ms=      a chunked body of n chunks "chunk-<i>\n", one every ms milliseconds
//   /big?size=        size bytes of a repeating pattern, in 64 KiB chunks, produced on demand
//   /redirect?to=&code=   answers code (302 unless given) with Location: to
//   /status?code=     answers that code with the body "status <code>"
//   /500              a 500 with the body "server failed"
//   /hang             a head, then a body that never comes and never ends
//   /gzip             a gzip-coded text with content-encoding gzip
//   /headers          two X-Multi values, two Set-Cookie values, one X-Single

#include "platform/http_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quenlo::script::test {

// The bytes of /big?size=size.
QByteArray patternBytes(qint64 size);

struct SeenRequest {
    QString method;
    QByteArray target;
    std::vector<std::pair<QString, QStringList>> headers;  // names in lower case
    QByteArray body;
    QString header(const QString& name) const;  // first value, "" when absent
    bool hasHeader(const QString& name) const;
};

class RequestTestServer {
public:
    RequestTestServer();
    ~RequestTestServer();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;

    std::vector<SeenRequest> seen() const;
    std::size_t seenCount() const;
    // Bodies of /hang and /big that the server stopped because the client went away.
    int cancelledBodies() const { return m_counters->cancelled.load(); }
    // Bytes of /big bodies produced so far.
    qint64 bigProduced() const { return m_counters->bigProduced.load(); }

    // The gzip-coded body and its decoded text.
    static QByteArray gzipBody();
    static QByteArray gzipText();

    struct Counters {
        std::atomic<int> cancelled{0};
        std::atomic<qint64> bigProduced{0};
    };

private:
    void answer(platform::HttpExchangePtr ex);
    void respond(platform::HttpExchangePtr ex, const QByteArray& body);

    QThread m_thread;
    QObject* m_context = nullptr;                    // lives on m_thread; runs the calls made there
    std::unique_ptr<platform::HttpServer> m_server;  // lives on m_thread
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;  // guarded by m_mutex
    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
};

}  // namespace quenlo::script::test

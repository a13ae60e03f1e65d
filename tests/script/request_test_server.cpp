#include "request_test_server.h"

#include "base/json.h"

#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace quenlo::script::test {

using platform::ByteStream;
using platform::StreamRead;

QByteArray patternBytes(qint64 size) {
    static const QByteArray alphabet("abcdefghijklmnopqrstuvwxyz");
    QByteArray bytes = alphabet.repeated(size / 26 + 1);
    bytes.truncate(size);
    return bytes;
}

namespace {

// n chunks, one every ms milliseconds.
class SlowStream final : public ByteStream {
public:
    SlowStream(int count, int ms) : m_count(count), m_ms(ms) {}
    void read(Reader reader) override {
        if (m_next >= m_count) {
            reader(StreamRead::end());
            return;
        }
        m_reader = std::move(reader);
        QTimer::singleShot(m_ms, &m_context, [this] {
            if (!m_reader) return;
            std::exchange(m_reader, nullptr)(
                StreamRead::chunk(QByteArray("chunk-") + QByteArray::number(m_next++) + "\n"));
        });
    }
    void cancel() override { m_reader = nullptr; }

private:
    int m_count;
    int m_ms;
    int m_next = 0;
    Reader m_reader;
    QObject m_context;
};

// A body that never comes.
class HangingStream final : public ByteStream {
public:
    explicit HangingStream(std::shared_ptr<RequestTestServer::Counters> counters)
        : m_counters(std::move(counters)) {}
    void read(Reader reader) override { m_reader = std::move(reader); }
    void cancel() override {
        m_reader = nullptr;
        ++m_counters->cancelled;
    }

private:
    Reader m_reader;
    std::shared_ptr<RequestTestServer::Counters> m_counters;
};

class PatternStream final : public ByteStream {
public:
    static constexpr qint64 kChunk = 256 * 1024;
    PatternStream(qint64 size, std::shared_ptr<RequestTestServer::Counters> counters)
        : m_size(size), m_counters(std::move(counters)) {}
    // Each chunk comes from the event loop, so that the server sees a client that went away
    // before it produces the whole body into a dead socket.
    void read(Reader reader) override {
        m_reader = std::move(reader);
        QTimer::singleShot(0, &m_context, [this] {
            if (m_reader) produce(std::exchange(m_reader, nullptr));
        });
    }
    void cancel() override {
        m_reader = nullptr;
        if (m_sent < m_size) ++m_counters->cancelled;
        m_sent = m_size;
    }

private:
    void produce(Reader reader) {
        if (m_sent >= m_size) {
            reader(StreamRead::end());
            return;
        }
        const qint64 n = std::min<qint64>(kChunk, m_size - m_sent);
        static const QByteArray block = patternBytes(kChunk + 26);
        QByteArray chunk = block.mid(m_sent % 26, n);
        m_sent += n;
        m_counters->bigProduced += n;
        reader(StreamRead::chunk(std::move(chunk)));
    }

    qint64 m_size;
    qint64 m_sent = 0;
    std::shared_ptr<RequestTestServer::Counters> m_counters;
    Reader m_reader;
    QObject m_context;
};

}  // namespace

QString SeenRequest::header(const QString& name) const {
    for (const auto& [n, values] : headers)
        if (n == name.toLower() && !values.isEmpty()) return values.first();
    return {};
}

bool SeenRequest::hasHeader(const QString& name) const {
    for (const auto& h : headers)
        if (h.first == name.toLower()) return true;
    return false;
}

RequestTestServer::RequestTestServer() {
    m_thread.setObjectName(QStringLiteral("request test server"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server = std::make_unique<platform::HttpServer>(
                [this](platform::HttpExchangePtr ex) { answer(std::move(ex)); });
            m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
            m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
}

RequestTestServer::~RequestTestServer() {
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_server.reset();
            m_context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

std::vector<SeenRequest> RequestTestServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::size_t RequestTestServer::seenCount() const {
    std::lock_guard lock(m_mutex);
    return m_seen.size();
}

QString RequestTestServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QByteArray RequestTestServer::gzipBody() {
    return QByteArray(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x50\x48"
        "\xca\x4f\xa9\xd4\x51\xc8\x40\x15\x00\x00\x20\xe9\x97\x26\x20\x00\x00\x00",
        40);
}

QByteArray RequestTestServer::gzipText() {
    return "hello gzip body, hello gzip body";
}

void RequestTestServer::respond(platform::HttpExchangePtr ex, const QByteArray& body) {
    ex->setHeader(QStringLiteral("content-length"), {QString::number(body.size())});
    ex->send(platform::bytesStream(body), [](bool, const QString&) {});
}

void RequestTestServer::answer(platform::HttpExchangePtr ex) {
    // The body first: the answer may echo it.
    platform::collectStream(ex->body(), [this, ex](StreamRead body) {
        SeenRequest seen;
        seen.method = ex->head().method;
        seen.target = ex->head().target;
        for (const auto& [name, values] : ex->head().headers)
            seen.headers.emplace_back(name.toLower(), values);
        seen.body = body.data;
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(seen);
        }

        const QUrl url(QString::fromUtf8(seen.target));
        const QUrlQuery query(url);
        const QString path = url.path();
        auto param = [&](const char* name, int fallback) {
            bool ok = false;
            const int v = query.queryItemValue(QLatin1String(name)).toInt(&ok);
            return ok ? v : fallback;
        };
        if (path == QLatin1String("/text")) {
            ex->setHeader(QStringLiteral("content-type"), {QStringLiteral("text/plain")});
            respond(ex, "hello text");
        } else if (path == QLatin1String("/json")) {
            ex->setHeader(QStringLiteral("content-type"), {QStringLiteral("application/json")});
            respond(ex, R"({"a":1,"b":[1,2]})");
        } else if (path == QLatin1String("/bytes")) {
            QByteArray bytes(256, '\0');
            for (int i = 0; i < 256; ++i) bytes[i] = char(i);
            ex->setHeader(QStringLiteral("content-type"),
                          {QStringLiteral("application/octet-stream")});
            respond(ex, bytes);
        } else if (path == QLatin1String("/echo")) {
            base::ValueMap headers;
            for (const auto& [name, values] : seen.headers) headers.insert(name, values.join(","));
            base::ValueMap map{{QStringLiteral("method"), seen.method},
                               {QStringLiteral("target"), QString::fromUtf8(seen.target)},
                               {QStringLiteral("headers"), base::Value(std::move(headers))},
                               {QStringLiteral("body"), QString::fromUtf8(seen.body)}};
            ex->setHeader(QStringLiteral("content-type"), {QStringLiteral("application/json")});
            respond(ex, base::toJson(base::Value(std::move(map))));
        } else if (path == QLatin1String("/slow")) {
            ex->setHeader(QStringLiteral("content-type"), {QStringLiteral("text/plain")});
            ex->setAutoChunked(true);
            ex->send(std::make_shared<SlowStream>(param("n", 5), param("ms", 20)),
                     [](bool, const QString&) {});
        } else if (path == QLatin1String("/big")) {
            const qint64 size = query.queryItemValue(QStringLiteral("size")).toLongLong();
            ex->setHeader(QStringLiteral("content-length"), {QString::number(size)});
            ex->send(std::make_shared<PatternStream>(size, m_counters),
                     [](bool, const QString&) {});
        } else if (path == QLatin1String("/redirect")) {
            ex->setStatusCode(param("code", 302));
            ex->setHeader(QStringLiteral("location"),
                          {query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded)});
            respond(ex, "moved");
        } else if (path == QLatin1String("/status")) {
            ex->setStatusCode(param("code", 200));
            respond(ex, "status " + QByteArray::number(param("code", 200)));
        } else if (path == QLatin1String("/500")) {
            ex->setStatusCode(500);
            respond(ex, "server failed");
        } else if (path == QLatin1String("/hang")) {
            ex->setAutoChunked(true);
            ex->send(std::make_shared<HangingStream>(m_counters), [](bool, const QString&) {});
        } else if (path == QLatin1String("/gzip")) {
            ex->setHeader(QStringLiteral("content-type"), {QStringLiteral("text/plain")});
            ex->setHeader(QStringLiteral("content-encoding"), {QStringLiteral("gzip")});
            respond(ex, gzipBody());
        } else if (path == QLatin1String("/headers")) {
            ex->setHeader(QStringLiteral("x-multi"), {QStringLiteral("a"), QStringLiteral("b")});
            ex->setHeader(QStringLiteral("set-cookie"),
                          {QStringLiteral("s=1"), QStringLiteral("t=2")});
            ex->setHeader(QStringLiteral("x-single"), {QStringLiteral("one")});
            respond(ex, "headers");
        } else {
            ex->setStatusCode(404);
            respond(ex, "not found");
        }
    });
}

}  // namespace quenlo::script::test

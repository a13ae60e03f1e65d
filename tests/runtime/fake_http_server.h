#pragma once

// A real HTTP server on 127.0.0.1 (port 0) on the test's own thread, answering each request with
// what the test's handler gives and recording what it saw. It also serves as a forward proxy: a
// client told to use it sends the whole address as the request target.

#include "platform/byte_stream.h"
#include "platform/http_server.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quenlo::runtime::test {

struct SeenHttpRequest {
    QString method;
    QString target;
    std::vector<std::pair<QString, QStringList>> headers;  // names in lower case

    QString header(const QString& name) const {
        for (const auto& [key, values] : headers)
            if (key == name) return values.join(QLatin1Char(','));
        return {};
    }
};

struct FakeAnswer {
    FakeAnswer(int status = 200, QByteArray body = {},
               std::vector<std::pair<QString, QString>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}
    int status;
    QByteArray body;
    std::vector<std::pair<QString, QString>> headers;
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeAnswer(const SeenHttpRequest&)>;

    explicit FakeHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_server.setRequestSink([this](platform::HttpExchangePtr ex) { answer(std::move(ex)); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the test server did not start");
    }
    quint16 port() const { return m_server.port(); }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    const std::vector<SeenHttpRequest>& seen() const { return m_seen; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    void answer(platform::HttpExchangePtr ex) {
        SeenHttpRequest seen;
        seen.method = ex->head().method;
        seen.target = QString::fromUtf8(ex->head().target);
        for (const auto& [name, values] : ex->head().headers)
            seen.headers.emplace_back(name.toLower(), values);
        m_seen.push_back(seen);
        const FakeAnswer reply = m_handler(seen);
        ex->setStatusCode(reply.status);
        for (const auto& [name, value] : reply.headers) ex->setHeader(name, {value});
        ex->setHeader(QStringLiteral("content-length"), {QString::number(reply.body.size())});
        ex->send(platform::bytesStream(reply.body), [](bool, const QString&) {});
    }

    Handler m_handler;
    platform::HttpServer m_server;
    std::vector<SeenHttpRequest> m_seen;
};

}  // namespace quenlo::runtime::test

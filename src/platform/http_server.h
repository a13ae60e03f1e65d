#pragma once

#include "platform/http_connection.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <unordered_map>

namespace quenlo::platform {

// The platform HTTP server: listens on an address and port and hands every request of every
// connection to `onRequest` as an HttpExchange, on the thread that owns the server (the script
// host worker in the app). Closing or destroying the server ends every connection: responses
// under way fail and their bodies are cancelled. When the process runs out of descriptors,
// accepting pauses for a short while (logged once per shortage) rather than spinning.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpConnection::RequestSink onRequest = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Where requests of connections accepted from now on go.
    void setRequestSink(HttpConnection::RequestSink onRequest) {
        m_onRequest = std::move(onRequest);
    }
    // Time-outs of connections accepted from now on.
    void setOptions(const HttpServerOptions& options);
    const HttpServerOptions& options() const { return m_options; }

    // Binds and listens. Port 0 lets the system pick a free port (read it with port()). With
    // `shared`, the port may also be held by another shared listener of this process (the socket
    // is bound with SO_REUSEPORT). On failure returns false and errorString() says why.
    bool listen(const QHostAddress& address, quint16 port, bool shared = false);
    void close();

    bool isListening() const { return m_listenFd >= 0; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // Connections open now.
    std::size_t connectionCount() const { return m_connections.size(); }

    // How long accepting pauses when no descriptor is left for a new connection.
    static constexpr int kAcceptPauseMillis = 100;

private:
    void acceptPending();
    void accept(int fd);
    void forget(HttpConnection* connection);
    void closeWaitedOut();

    HttpConnection::RequestSink m_onRequest;
    HttpServerOptions m_options;
    int m_listenFd = -1;
    QHostAddress m_address;
    quint16 m_port = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    QTimer m_acceptPause;
    // Looks for connections past their time-out, a few times per time-out.
    QTimer m_sweep;
    bool m_outOfDescriptors = false;  // logged; cleared by the next accepted connection
    QString m_error;
    std::unordered_map<HttpConnection*, std::shared_ptr<HttpConnection>> m_connections;
};

}  // namespace quenlo::platform

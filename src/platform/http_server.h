#pragma once

#include "platform/http_connection.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>
#include <unordered_map>

namespace quenlo::platform {

// The platform HTTP server: listens on an address and port and hands every request of every
// connection to `onRequest` as an HttpExchange, on the thread that owns the server (the script
// host worker in the app). Closing or destroying the server ends every connection: responses
// under way fail and their bodies are cancelled.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpConnection::RequestSink onRequest = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Where requests of connections accepted from now on go.
    void setRequestSink(HttpConnection::RequestSink onRequest) {
        m_onRequest = std::move(onRequest);
    }

    // Binds and listens. Port 0 lets the system pick a free port (read it with port()). With
    // `shared`, the port may also be held by another shared listener of this process (the socket
    // is bound with SO_REUSEPORT). On failure returns false and errorString() says why.
    bool listen(const QHostAddress& address, quint16 port, bool shared = false);
    void close();

    bool isListening() const { return m_listener.isListening(); }
    QHostAddress address() const { return m_listener.serverAddress(); }
    quint16 port() const { return m_listener.serverPort(); }
    QString errorString() const { return m_error; }
    // Connections open now.
    std::size_t connectionCount() const { return m_connections.size(); }

    // Accepts connections on descriptors of its own, so that connections run on raw sockets.
    class Listener : public QTcpServer {
    public:
        std::function<void(qintptr)> onConnection;

    protected:
        void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
    };

private:
    void accept(qintptr descriptor);
    void forget(HttpConnection* connection);

    HttpConnection::RequestSink m_onRequest;
    Listener m_listener;
    QString m_error;
    std::unordered_map<HttpConnection*, std::shared_ptr<HttpConnection>> m_connections;
};

}  // namespace quenlo::platform

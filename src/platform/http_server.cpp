#include "platform/http_server.h"

#include <QPointer>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlo::platform {

namespace {

class SocketTransport final : public HttpTransport {
public:
    explicit SocketTransport(QTcpSocket* socket) : m_socket(socket) {}
    ~SocketTransport() override {
        // The socket may still be flushing its last bytes; it deletes itself once closed.
        if (m_socket) {
            m_socket->disconnect();
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                m_socket->deleteLater();
            else
                QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket,
                                 &QObject::deleteLater);
        }
    }
    QByteArray read(qint64 max) override {
        return m_socket && m_socket->isOpen() ? m_socket->read(max) : QByteArray();
    }
    void write(const QByteArray& bytes) override {
        if (m_socket) m_socket->write(bytes);
    }
    qint64 bytesToWrite() const override { return m_socket ? m_socket->bytesToWrite() : 0; }
    void close() override {
        if (m_socket) m_socket->disconnectFromHost();
    }
    void abort() override {
        if (m_socket) m_socket->abort();
    }

private:
    QPointer<QTcpSocket> m_socket;
};

}  // namespace

HttpServer::HttpServer(HttpConnection::RequestSink onRequest, QObject* parent)
    : QObject(parent), m_onRequest(std::move(onRequest)) {
    connect(&m_listener, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, bool shared) {
    // The socket is made here rather than by QTcpServer so that SO_REUSEPORT can be set.
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    int rc;
    if (v6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&sa.sin6_addr, &a, sizeof a);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(address.toIPv4Address());
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    if (rc != 0 || ::listen(fd, 512) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (!m_listener.setSocketDescriptor(fd)) {
        m_error = m_listener.errorString();
        ::close(fd);
        return false;
    }
    m_listener.setMaxPendingConnections(512);
    m_error.clear();
    return true;
}

void HttpServer::close() {
    m_listener.close();
    auto open = std::exchange(m_connections, {});
    for (auto& [raw, connection] : open) connection->abort();
}

void HttpServer::accept() {
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        socket->setParent(nullptr);
        // Qt stops reading from the kernel once this much waits unread, so a handler that does
        // not read its request body holds the client back instead of filling memory.
        socket->setReadBufferSize(256 * 1024);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        HttpConnectionInfo info{socket->peerAddress(), socket->peerPort(), socket->localAddress(),
                                socket->localPort()};
        QPointer<HttpServer> self(this);
        auto connection = std::make_shared<HttpConnection>(
            std::make_unique<SocketTransport>(socket), info, m_onRequest, nullptr);
        HttpConnection* raw = connection.get();
        m_connections.emplace(raw, connection);
        connect(socket, &QTcpSocket::readyRead, this, [raw] { raw->readable(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [raw] { raw->written(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            raw->disconnected();
            forget(raw);
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, raw](QAbstractSocket::SocketError) {
                    raw->disconnected();
                    forget(raw);
                });
        raw->readable();
    }
}

void HttpServer::forget(HttpConnection* connection) {
    // Later than the signal that reports it, so that no connection dies inside its own call.
    QMetaObject::invokeMethod(
        this, [this, connection] { m_connections.erase(connection); }, Qt::QueuedConnection);
}

}  // namespace quenlo::platform

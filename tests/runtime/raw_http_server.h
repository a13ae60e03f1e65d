#pragma once

// A server on 127.0.0.1 that answers every request with the same raw bytes once the request's
// head has arrived, then either keeps the connection open without another byte (a stalled
// server) or closes it: the answers a well-behaved server never gives (no head at all, a body cut
// off or stopped half-way, a body larger than it says or than anyone wants). UI thread.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace quenlo::runtime::test {

class RawHttpServer {
public:
    enum class After { Stall, Close };

    RawHttpServer(QByteArray answer, After after) : m_answer(std::move(answer)), m_after(after) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the raw test server did not start");
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests() const { return m_requests; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto* seen = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [seen] { delete seen; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, seen] {
                seen->append(socket->readAll());
                // Each request head (these requests have no body) gets the answer.
                for (qsizetype end = seen->indexOf("\r\n\r\n"); end >= 0;
                     end = seen->indexOf("\r\n\r\n")) {
                    seen->remove(0, end + 4);
                    ++m_requests;
                    socket->write(m_answer);
                    if (m_after == After::Close) socket->disconnectFromHost();
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QByteArray m_answer;
    After m_after;
    QTcpServer m_server;
    int m_requests = 0;
};

}  // namespace quenlo::runtime::test

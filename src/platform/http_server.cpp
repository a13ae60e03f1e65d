#include "platform/http_server.h"

#include "base/app_log.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlo::platform {

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

QHostAddress addressOf(const sockaddr_storage& sa) {
    QHostAddress a;
    a.setAddress(reinterpret_cast<const sockaddr*>(&sa));
    return a;
}

// A connected TCP socket driven by socket notifiers of the owning thread's event loop: reads
// only while the connection asks for data (so a backlogged connection stops the kernel's
// window), writes straight to the kernel and queues what it does not take, and closes gently
// (shuts down sending, then drains what the client still sends) so a last answer is not lost to
// a reset.
class FdTransport final : public HttpTransport {
public:
    struct Events {
        std::function<void()> readable;
        std::function<void()> written;
        std::function<void()> disconnected;  // the peer closed, or the socket failed
        std::function<void()> finished;      // the descriptor is closed for good
    };

    explicit FdTransport(int fd) : m_fd(fd) {
        m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        m_writeNotifier->setEnabled(false);
        QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { onRead(); });
        QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { onWrite(); });
    }
    ~FdTransport() override { closeNow(); }

    void setEvents(Events events) { m_events = std::move(events); }

    QByteArray read(qint64 max) override {
        if (m_fd < 0 || m_draining || m_peerGone) return {};
        if (!m_readNotifier->isEnabled()) m_readNotifier->setEnabled(true);
        QByteArray buffer(qsizetype(std::min(max, kReadChunk)), Qt::Uninitialized);
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (n > 0) {
            buffer.truncate(qsizetype(n));
            m_lastReadFull = true;
            return buffer;
        }
        m_lastReadFull = false;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) peerGone();
        return {};
    }

    bool write(const QByteArray& bytes) override {
        if (m_fd < 0 || m_failed) return false;
        if (bytes.isEmpty()) return true;
        qsizetype sent = 0;
        if (m_queue.empty()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                fail();
                return false;
            }
            sent = n > 0 ? qsizetype(n) : 0;
        }
        if (sent == bytes.size()) return true;
        m_queue.push_back(sent == 0 ? bytes : bytes.mid(sent));
        m_queued += bytes.size() - sent;
        m_writeNotifier->setEnabled(true);
        return true;
    }

    qint64 bytesToWrite() const override { return m_queued; }

    qint64 sendFile(int fd, qint64 offset, qint64 count) override {
        if (m_fd < 0 || m_failed) return kSendFileBroken;
        if (!m_queue.empty()) {
            m_writeNotifier->setEnabled(true);
            return kSendFileBlocked;
        }
        off_t at = off_t(offset);
        const ssize_t n = ::sendfile(m_fd, fd, &at, size_t(count));
        if (n >= 0) return qint64(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            m_writeNotifier->setEnabled(true);
            return kSendFileBlocked;
        }
        // A file system or socket that cannot do it, or a read error of the file: the bytes are
        // read the ordinary way, which reports a read error as the body's failure.
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EIO ||
            errno == EOVERFLOW)
            return kSendFileUnsupported;
        fail();
        return kSendFileBroken;
    }

    void notifyWritable() override {
        if (m_fd >= 0 && !m_failed) m_writeNotifier->setEnabled(true);
    }

    void close() override {
        if (m_fd < 0 || m_closing) return;
        m_closing = true;
        if (m_queue.empty()) startDraining();
    }

    void abort() override { closeNow(); }

private:
    void onRead() {
        if (m_draining) {
            char sink[4096];
            for (;;) {
                const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
                if (n > 0) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
                closeNow();
                return;
            }
        }
        m_lastReadFull = false;
        if (m_events.readable) m_events.readable();
        // The connection stopped before the socket ran dry: it is backlogged. Stop listening
        // until it reads again, else the notifier would fire without end.
        if (m_fd >= 0 && m_lastReadFull && !m_draining) m_readNotifier->setEnabled(false);
    }

    void onWrite() {
        while (!m_queue.empty()) {
            const QByteArray& front = m_queue.front();
            const ssize_t n =
                ::send(m_fd, front.constData() + m_frontOffset,
                       size_t(front.size() - m_frontOffset), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                fail();
                return;
            }
            m_queued -= n;
            m_frontOffset += qsizetype(n);
            if (m_frontOffset == front.size()) {
                m_queue.pop_front();
                m_frontOffset = 0;
            }
        }
        if (!m_queue.empty()) return;
        m_writeNotifier->setEnabled(false);
        if (m_closing) {
            startDraining();
            return;
        }
        if (m_events.written) m_events.written();
    }

    void startDraining() {
        ::shutdown(m_fd, SHUT_WR);
        m_draining = true;
        m_readNotifier->setEnabled(true);
        // A client that never closes its side does not hold the descriptor for long.
        QTimer::singleShot(2000, m_readNotifier.get(), [this] { closeNow(); });
    }

    void peerGone() {
        if (m_peerGone) return;
        m_peerGone = true;
        m_readNotifier->setEnabled(false);
        // Reported from the event loop, never from inside the connection's own read call.
        QTimer::singleShot(0, m_readNotifier.get(), [this] {
            if (m_events.disconnected) m_events.disconnected();
        });
    }

    void fail() {
        m_failed = true;
        m_queue.clear();
        m_queued = 0;
        m_writeNotifier->setEnabled(false);
        peerGone();
    }

    void closeNow() {
        if (m_fd < 0) return;
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
        m_queue.clear();
        m_queued = 0;
        if (auto finished = std::exchange(m_events.finished, nullptr)) finished();
    }

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    Events m_events;
    std::deque<QByteArray> m_queue;
    qsizetype m_frontOffset = 0;
    qint64 m_queued = 0;
    bool m_lastReadFull = false;
    bool m_closing = false;
    bool m_draining = false;
    bool m_peerGone = false;
    bool m_failed = false;
};

}  // namespace

HttpServer::HttpServer(HttpConnection::RequestSink onRequest, QObject* parent)
    : QObject(parent), m_onRequest(std::move(onRequest)) {
    m_acceptPause.setSingleShot(true);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_acceptNotifier) m_acceptNotifier->setEnabled(true);
    });
    connect(&m_sweep, &QTimer::timeout, this, &HttpServer::closeWaitedOut);
    setOptions(m_options);
}

void HttpServer::setOptions(const HttpServerOptions& options) {
    m_options = options;
    // A connection is closed soon after its time-out: the sweep runs a few times per time-out,
    // and at least once a second.
    const auto shortest = std::min(options.headTimeout, options.keepAliveTimeout);
    m_sweep.setInterval(std::clamp<std::chrono::milliseconds>(
        shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
    if (isListening()) m_sweep.start();
}

void HttpServer::closeWaitedOut() {
    const auto now = std::chrono::steady_clock::now();
    // Closing only queues the removal from the map (see forget), so the walk stays valid.
    for (const auto& [raw, connection] : m_connections) connection->closeIfWaitedOut(now);
}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, bool shared) {
    // The socket is our own so that SO_REUSEPORT can be set and accepting can pause when no
    // descriptor is left.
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
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (rc != 0 || ::listen(fd, 512) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    close();
    m_listenFd = fd;
    m_address = addressOf(bound);
    m_port = quint16(ntohs(bound.ss_family == AF_INET6
                               ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                               : reinterpret_cast<const sockaddr_in&>(bound).sin_port));
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
    m_sweep.start();
    m_error.clear();
    return true;
}

void HttpServer::close() {
    m_acceptPause.stop();
    m_sweep.stop();
    m_acceptNotifier.reset();
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    m_address.clear();
    m_port = 0;
    auto open = std::exchange(m_connections, {});
    for (auto& [raw, connection] : open) connection->abort();
}

void HttpServer::acceptPending() {
    // A bounded batch per wake-up keeps other events flowing under a flood of connections.
    for (int i = 0; i < 64 && m_listenFd >= 0; ++i) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_outOfDescriptors = false;
            accept(fd);
            continue;
        }
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;  // that connection died while queued; try the next
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The connection stays queued and the listener readable: without a pause the
                // event loop would spin on it.
                if (!m_outOfDescriptors)
                    base::logError(QStringLiteral("HTTP server on port %1: %2; accepting paused")
                                       .arg(m_port)
                                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
                m_outOfDescriptors = true;
                m_acceptNotifier->setEnabled(false);
                m_acceptPause.start(kAcceptPauseMillis);
                return;
            default:
                return;  // EAGAIN: nothing more is waiting
        }
    }
}

void HttpServer::accept(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
    const QHostAddress peerAddress = addressOf(peer), localAddress = addressOf(local);
    auto port = [](const sockaddr_storage& sa) {
        return quint16(ntohs(sa.ss_family == AF_INET6
                                 ? reinterpret_cast<const sockaddr_in6&>(sa).sin6_port
                                 : reinterpret_cast<const sockaddr_in&>(sa).sin_port));
    };
    HttpConnectionInfo info{peerAddress,
                            port(peer),
                            localAddress,
                            port(local),
                            peerAddress.toString(),
                            localAddress.toString()};

    auto transport = std::make_unique<FdTransport>(fd);
    FdTransport* events = transport.get();
    auto connection = std::make_shared<HttpConnection>(std::move(transport), info, m_onRequest,
                                                       nullptr, m_options);
    HttpConnection* raw = connection.get();
    m_connections.emplace(raw, connection);
    events->setEvents({[raw] { raw->readable(); }, [raw] { raw->written(); },
                       [raw] { raw->disconnected(); }, [this, raw] { forget(raw); }});
    raw->readable();
}

void HttpServer::forget(HttpConnection* connection) {
    // Later than the signal that reports it, so that no connection dies inside its own call.
    QMetaObject::invokeMethod(
        this, [this, connection] { m_connections.erase(connection); }, Qt::QueuedConnection);
}

}  // namespace quenlo::platform
